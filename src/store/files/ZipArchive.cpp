/*
 * Writes and reads zip archives on top of minizip, which handles only the container: entries pass
 * through it raw, while compression, encryption and CRC checks are done here with zlib and
 * PkwareCipher. One object serves one archive at a time, either for writing (create, add, close)
 * or for reading (open, check or extract, close). Opening loads the archive's directory into a
 * list of entries, and checking, extraction and lookup all work from that list. Failures are
 * recorded in the shared private state, from which the caller reads the kind, the message and the
 * entry concerned.
 */
#include "store/files/ZipArchive.h"

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/OperationQueue.h"
#include "store/files/PkwareCipher.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QStringDecoder>
#include <QTemporaryFile>

// minizip's own directory stays off the include path (its crypt.h would hide the C library's).
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 chunkSize = 256 * 1024;
constexpr uLong flagEncrypted = 0x0001;
constexpr uLong flagDataDescriptor = 0x0008;
constexpr uLong flagUtf8Names = 0x0800;
// The high byte 3 names Unix as the host system, the same value isSymlink() looks for; it tells
// readers that the external attributes carry a Unix mode.
constexpr uLong madeByUnix = (3u << 8) | 30u;
constexpr uLong unixTypeMask = 0170000;
constexpr uLong unixSymlink = 0120000;
constexpr uLong unixRegularFile = 0100644;
// In the 32-bit size fields this value is the marker for "see the zip64 field", so a size equal to
// it already needs zip64.
constexpr ZPOS64_T zip64Threshold = 0xffffffffu;

// The DOS date-time of a local time (the zip format knows no time zones; 1980 is its first year).
uLong dosDateTime(const QDateTime& when) {
    QDateTime local = when.isValid() ? when.toLocalTime() : QDateTime::currentDateTime();
    const QDate date = local.date();
    const QTime time = local.time();
    // Years before 1980 would give a negative year field, so they become 1 January 1980, 00:00.
    if (date.year() < 1980)
        return (1u << 21) | (1u << 16);
    // Seconds have five bits and are stored halved: 10:30:45 becomes 10, 30 and 22, and reads back
    // as 10:30:44. Month and day start at 1, so the result is never 0, which minizip would take as
    // "no DOS date given".
    return (uLong(date.year() - 1980) << 25) | (uLong(date.month()) << 21) | (uLong(date.day()) << 16) |
           (uLong(time.hour()) << 11) | (uLong(time.minute()) << 5) | uLong(time.second() / 2);
}

// Reads a name that is not flagged as UTF-8. Strict UTF-8 is tried first, because many programs
// write it without the flag; Latin-1 is the fallback and cannot fail, since it maps every byte to
// a character. The bytes 0xE9 0x2E are not valid UTF-8 and so give "é.".
QString decodeName(const QByteArray& raw) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs during this assignment, so hasError() has an answer only afterwards.
    // Being stateless, the decoder also counts a sequence cut off at the end as an error.
    QString name = utf8(raw);
    if (!utf8.hasError())
        return name;
    return QString::fromLatin1(raw);
}

// One record of the archive's directory, as readEntries() fills it. The sizes and the CRC are what
// the archive claims; extract() compares them with the real data.
struct Entry {
    QByteArray rawName;
    QString name;
    bool nameHasNul = false;
    // Where the reader has to return to before this entry can be opened.
    unz64_file_pos position{};
    uLong versionMadeBy = 0;
    uLong flag = 0;
    uLong method = 0;
    uLong crc = 0;
    uLong dosDate = 0;
    uLong externalAttributes = 0;
    ZPOS64_T compressedSize = 0;
    ZPOS64_T uncompressedSize = 0;

    [[nodiscard]] bool isSymlink() const {
        // The Unix mode lies in the upper 16 bits of the attributes: a mode of 0120777 masked with
        // 0170000 leaves 0120000, a link. For other host systems those bits have no such meaning,
        // hence the test of the host byte.
        return (versionMadeBy >> 8) == 3 && ((externalAttributes >> 16) & unixTypeMask) == unixSymlink;
    }
    [[nodiscard]] bool isDirectory() const { return name.endsWith(QLatin1Char('/')); }
};

} // namespace

struct ZipArchive::Private {
    zipFile writer = nullptr;
    unzFile reader = nullptr;
    QByteArray password;
    std::vector<Entry> entries;
    Limits limits;
    std::function<bool(const QString&)> acceptName;
    std::function<bool()> cancel;
    std::function<void(qint64, qint64)> progress;
    // Set by askCancel() and not reset, so one "yes" holds for the rest of the object's life.
    bool wasCancelled = false;
    // Set when a given password fails; an encrypted entry met without any password is reported
    // through `failure` alone.
    bool wrongPassword = false;
    // These two counters are the pair handed to `progress`; unzipFileTo() resets both before it
    // writes.
    qint64 extractedBytes = 0;
    qint64 bytesToExtract = 0;
    // The size of the archive being read.
    qint64 archiveSize = -1;
    QString error;
    Failure failure = Failure::None;
    QString failedEntry;

    bool askCancel() {
        // Once the answer was yes the callback is not asked again, so the loops that poll this
        // cannot get differing answers.
        if (!wasCancelled && cancel && cancel())
            wasCancelled = true;
        return wasCancelled;
    }

    // Records the latest failure over any earlier one and returns false, so that callers can write
    // "return fail(...)". Without an entry name, the name of an earlier failed entry is cleared.
    bool fail(Failure kind, const QString& message, const QString& entry = QString()) {
        failure = kind;
        failedEntry = entry;
        error = message;
        return false;
    }

    bool writeEntry(QIODevice& source, const QString& entryName, const QDateTime& modified);
    bool readEntries();
    bool checkEntries();
    bool extract(const Entry& entry, const std::function<bool(const char*, qint64)>& sink);
};

ZipArchive::ZipArchive() : d(std::make_unique<Private>()) {}

ZipArchive::~ZipArchive() {
    // A writer still open here is closed to free its handle, but the result is lost; a caller who
    // must know whether the archive is complete calls closeZipFile() first.
    if (d->writer)
        zipClose(d->writer, nullptr);
    unzipCloseFile();
}

void ZipArchive::setLimits(const Limits& limits) {
    d->limits = limits;
}

void ZipArchive::setCancel(std::function<bool()> cancel) {
    d->cancel = std::move(cancel);
}

void ZipArchive::setProgress(std::function<void(qint64, qint64)> progress) {
    d->progress = std::move(progress);
}

bool ZipArchive::cancelled() const {
    return d->wasCancelled;
}

bool ZipArchive::passwordRejected() const {
    return d->wrongPassword;
}

ZipArchive::Failure ZipArchive::failure() const {
    return d->failure;
}

QString ZipArchive::failedEntry() const {
    return d->failedEntry;
}

bool ZipArchive::Limits::acceptsEntry(qint64 size, qint64 packedSize) const {
    if (size < 0 || size > maxEntrySize)
        return false;
    // The allowance keeps small, highly compressible entries acceptable: with maxExpansion 100 and
    // an allowance of 1000, an entry packed into 50 bytes may declare up to 6000. A maxExpansion
    // of 0 or less, or an unknown packed size (negative), switches this test off. Doubles keep the
    // product from overflowing.
    return maxExpansion <= 0 || packedSize < 0 ||
           double(size) <= maxExpansion * double(packedSize) + double(expansionAllowance);
}

bool ZipArchive::Limits::acceptsArchive(qint64 entries, qint64 size, qint64 archiveSize) const {
    if (entries > maxEntries || size > maxTotalSize)
        return false;
    return maxExpansion <= 0 || archiveSize < 0 ||
           double(size) <= maxExpansion * double(archiveSize) + double(expansionAllowance);
}

void ZipArchive::setEntryNameFilter(std::function<bool(const QString&)> accept) {
    d->acceptName = std::move(accept);
}

QString ZipArchive::lastError() const {
    return d->error;
}

// Tells whether a name stays below the folder it is joined to. It guards both directions:
// writeEntry() asks it before adding, checkEntries() before extracting. "a/b/" passes as a folder
// name; "a/../b", "a//b" and "a\..\b" do not.
bool ZipArchive::isSafeEntryName(const QString& name) {
    if (name.isEmpty() || name.contains(QChar(0)) || name.startsWith(QLatin1Char('/')) ||
        name.startsWith(QLatin1Char('\\')))
        return false;
    // A colon in second place is enough, so a plain file name such as "a:b" is refused too.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return false; // a drive letter
    QString body = name;
    // Only one closing slash is taken off, so "a//" still leaves an empty step and is refused.
    if (body.endsWith(QLatin1Char('/')))
        body.chop(1);
    // Backslashes count as separators here: other systems read them so.
    const QStringList steps = body.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    for (const QString& step : steps) {
        if (step.isEmpty() || step == QLatin1String(".."))
            return false;
    }
    return true;
}

// --- writing ---

bool ZipArchive::createZipFile(const QString& path, const QString& password) {
    if (d->writer || d->reader)
        return d->fail(Failure::Other, QStringLiteral("The archive object is already in use."));
    // exists() follows links and says no for a link whose target is gone, so links are asked about
    // separately.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return d->fail(Failure::WriteFailed, QStringLiteral("A file already exists at %1.").arg(path));
    const QByteArray encoded = QFile::encodeName(path);
    // Made here, for its owner only and never over anything: the archive holds a whole safe. The writer then opens
    // the empty file, which keeps that mode.
    const int descriptor = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return d->fail(Failure::WriteFailed, QStringLiteral("The archive %1 cannot be created: %2")
                                                 .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    ::close(descriptor);
    d->writer = zipOpen64(encoded.constData(), APPEND_STATUS_CREATE);
    if (!d->writer) {
        QFile::remove(path);
        return d->fail(Failure::WriteFailed, QStringLiteral("The archive %1 cannot be created.").arg(path));
    }
    // An empty password means that the entries are written without encryption.
    d->password = password.toUtf8();
    return true;
}

// Wraps the bytes in a buffer so that data and files take the same path; like a file, the buffer
// can be rewound, which an encrypted entry needs.
bool ZipArchive::addDataToZip(const QByteArray& data, const QString& entryName, const QDateTime& modified) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return d->writeEntry(buffer, entryName, modified);
}

bool ZipArchive::addFileToZip(const QString& filePath, const QString& entryName) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return d->fail(Failure::Unreadable, QStringLiteral("%1 cannot be read: %2").arg(filePath, file.errorString()),
                       entryName);
    return d->writeEntry(file, entryName, QFileInfo(filePath).lastModified());
}

// Adds one file entry: the data is deflated, then encrypted if there is a password, then handed to
// minizip as finished bytes. An encrypted source is read twice, so it must be seekable. A failure
// does not take back what already went into the archive, so the caller has to discard the file, as
// PackageDocument::zipDirectory does.
bool ZipArchive::Private::writeEntry(QIODevice& source, const QString& entryName, const QDateTime& modified) {
    if (!writer)
        return fail(Failure::Other, QStringLiteral("No archive is open for writing."));
    if (!isSafeEntryName(entryName) || entryName.endsWith(QLatin1Char('/')))
        return fail(Failure::UnsafeName, QStringLiteral("\"%1\" is not a valid entry name.").arg(entryName), entryName);
    // Taken before any data is read, as the figure that the bytes really read are compared with at
    // the end.
    const qint64 size = source.size();
    const bool encrypted = !password.isEmpty();
    QByteArray chunk(chunkSize, Qt::Uninitialized);

    // The password check byte is the CRC's high byte, so an encrypted entry needs its CRC before its data.
    uLong crc = crc32(0L, Z_NULL, 0);
    if (encrypted) {
        qint64 n = 0;
        while ((n = source.read(chunk.data(), chunkSize)) > 0)
            crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.constData()), uInt(n));
        if (n < 0 || !source.seek(0))
            return fail(Failure::Unreadable, QStringLiteral("\"%1\" cannot be read.").arg(entryName), entryName);
    }

    zip_fileinfo info{};
    info.dosDate = dosDateTime(modified);
    info.external_fa = unixRegularFile << 16;
    const QByteArray name = entryName.toUtf8();
    const int zip64 = ZPOS64_T(size) >= zip64Threshold ? 1 : 0;
    // The argument 1 after the compression level selects raw mode: minizip stores the bytes as
    // they come. It therefore gets no password, the encryption flag is set by hand, and the plain
    // size and CRC are supplied when the entry is closed.
    if (zipOpenNewFileInZip4_64(writer, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                madeByUnix, flagUtf8Names | (encrypted ? flagEncrypted : 0), zip64) != ZIP_OK)
        return fail(Failure::WriteFailed, QStringLiteral("\"%1\" cannot be added to the archive.").arg(entryName),
                    entryName);

    PkwareCipher cipher(password);
    bool ok = true;
    // Encrypts in place and writes. After the first failed write it does nothing more, and it
    // ignores empty output, which deflate gives while it is still collecting input.
    auto put = [&](char* bytes, qint64 n) {
        if (n <= 0 || !ok)
            return;
        if (encrypted)
            cipher.encrypt(bytes, n);
        ok = zipWriteInFileInZip(writer, bytes, unsigned(n)) == ZIP_OK;
    };
    if (encrypted) {
        // The data descriptor flag is not set for this entry, so the check byte comes from the
        // CRC: 0xCBF43926 gives 0xCB. This call also moves the cipher's keys on, so it must come
        // before any data is encrypted.
        QByteArray header = cipher.encryptedHeader(PkwareCipher::checkByte(crc, info.dosDate, false));
        // The header is already encrypted: write it as it is.
        ok = zipWriteInFileInZip(writer, header.constData(), unsigned(header.size())) == ZIP_OK;
    }

    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        // The entry is already open in the writer and has to be closed before leaving.
        zipCloseFileInZipRaw64(writer, 0, 0);
        return fail(Failure::Other, QStringLiteral("The compressor cannot start."), entryName);
    }
    QByteArray out(chunkSize, Qt::Uninitialized);
    uLong plainCrc = crc32(0L, Z_NULL, 0);
    qint64 total = 0;
    int flush = Z_NO_FLUSH;
    bool readable = true;
    while (ok && flush != Z_FINISH) {
        const qint64 n = source.read(chunk.data(), chunkSize);
        if (n < 0) {
            ok = readable = false;
            break;
        }
        total += n;
        plainCrc = crc32(plainCrc, reinterpret_cast<const Bytef*>(chunk.constData()), uInt(n));
        // The last chunk is finished in the same round if the source already reports its end;
        // otherwise a read of 0 bytes does it. An empty source thus still yields a complete, empty
        // deflate stream.
        flush = source.atEnd() || n == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_in = uInt(n);
        // A full output buffer means that deflate may hold more, so it is called again with the
        // rest. For 300000 bytes of output the first call fills 262144 and the second brings
        // 37856, which ends the loop.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = uInt(out.size());
            if (deflate(&stream, flush) == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            put(out.data(), out.size() - stream.avail_out);
        } while (ok && stream.avail_out == 0);
    }
    deflateEnd(&stream);
    // An encrypted entry's header was built from the CRC of the first pass, so the second pass
    // must give the same one. Without encryption there is one pass and only the size can be
    // compared.
    if (ok && (total != size || (encrypted && plainCrc != crc)))
        ok = readable = false; // the source changed while it was being added
    if (zipCloseFileInZipRaw64(writer, ZPOS64_T(total), plainCrc) != ZIP_OK)
        ok = false;
    // Asked before `ok`, which is false in this case too, so that the source gets the blame and
    // not the archive.
    if (!readable)
        return fail(Failure::Unreadable, QStringLiteral("\"%1\" could not be read whole.").arg(entryName), entryName);
    if (!ok)
        return fail(Failure::WriteFailed,
                    QStringLiteral("\"%1\" could not be written into the archive.").arg(entryName), entryName);
    return true;
}

// Adds a folder's files recursively, with names that start with `folder`. `filterExtensions` lists
// what to leave out, compared with regard to letter case, and it applies to subfolders as well.
// Empty folders leave no trace, since only files become entries. `doneSize` is what the caller had
// finished before: starting from 300 of 1000, a file of 200 bytes reports 0.5.
bool ZipArchive::addContentOfDirectory(const QString& directory, const QString& folder,
                                       const QStringList& filterExtensions, const std::function<bool()>& cancel,
                                       const std::function<void(double)>& progress, qint64 doneSize, qint64 totalSize) {
    if (cancel && cancel())
        return d->fail(Failure::Cancelled, QStringLiteral("Cancelled."));
    // A std::function with a spelled-out type, because the lambda calls itself by name. All levels
    // of the recursion share the one `doneSize` of the outer call.
    std::function<bool(const QString&, const QString&)> addTree = [&](const QString& dir, const QString& prefix) {
        const QFileInfoList list =
            QDir(dir).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo& info : list) {
            if (info.fileName().startsWith(QLatin1Char('.')))
                continue;
            if (!filterExtensions.isEmpty() && filterExtensions.contains(info.suffix()))
                continue;
            if (cancel && cancel())
                return d->fail(Failure::Cancelled, QStringLiteral("Cancelled."));
            const QString entryName = prefix + QLatin1Char('/') + info.fileName();
            if (info.isDir()) {
                if (info.isSymLink())
                    continue; // a link may lead back up the tree
                if (!addTree(info.filePath(), entryName))
                    return false;
                continue;
            }
            if (!addFileToZip(info.filePath(), entryName))
                return false;
            doneSize += info.size();
            if (progress && totalSize > 0) {
                const double fraction = double(doneSize) / double(totalSize);
                // Both values are captured by copy, so the queued call needs nothing of this
                // function's variables.
                MainQueue::async([progress, fraction] { progress(fraction); });
            }
        }
        return true;
    };
    return addTree(directory, folder);
}

// Writes the archive's directory at its end, without which the file cannot be read as a zip. The
// handle is gone after zipClose whatever its result, so `writer` is cleared before the result is
// looked at.
bool ZipArchive::closeZipFile() {
    if (!d->writer)
        return d->fail(Failure::Other, QStringLiteral("No archive is open for writing."));
    const int result = zipClose(d->writer, nullptr);
    d->writer = nullptr;
    if (result != ZIP_OK)
        return d->fail(Failure::WriteFailed, QStringLiteral("The archive could not be completed."));
    return true;
}

// --- reading ---

bool ZipArchive::unzipOpenFile(const QString& path, const QString& password) {
    if (d->writer || d->reader)
        return d->fail(Failure::Other, QStringLiteral("The archive object is already in use."));
    const QByteArray encoded = QFile::encodeName(path);
    d->reader = unzOpen64(encoded.constData());
    if (!d->reader)
        return d->fail(Failure::NotAnArchive, QStringLiteral("%1 is not a readable zip archive.").arg(path));
    d->archiveSize = QFileInfo(path).size();
    d->password = password.toUtf8();
    // On failure the reader is closed again, so the object is free for another archive.
    if (!d->readEntries()) {
        unzipCloseFile();
        return false;
    }
    return true;
}

// Loads the whole directory without touching the entries' data. Each record is asked for twice:
// first for the length of its name, then with a buffer of that length plus one for the closing
// zero.
bool ZipArchive::Private::readEntries() {
    entries.clear();
    for (int status = unzGoToFirstFile(reader); status == UNZ_OK; status = unzGoToNextFile(reader)) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(reader, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return fail(Failure::NotAnArchive, QStringLiteral("The archive's directory is damaged."));
        QByteArray raw(qsizetype(info.size_filename) + 1, '\0');
        if (unzGetCurrentFileInfo64(reader, &info, raw.data(), uLong(raw.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
            return fail(Failure::NotAnArchive, QStringLiteral("The archive's directory is damaged."));
        raw.chop(1);
        Entry entry;
        // strlen stops at the first zero byte: for the three bytes "a", 0, "b" it gives 1 instead
        // of 3, and checkEntries() then refuses the archive.
        entry.nameHasNul = qsizetype(std::strlen(raw.constData())) != raw.size();
        entry.rawName = raw;
        entry.name = (info.flag & flagUtf8Names) ? QString::fromUtf8(raw) : decodeName(raw);
        // Archives made on other systems may separate folders with backslashes.
        entry.name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        entry.versionMadeBy = info.version;
        entry.flag = info.flag;
        entry.method = info.compression_method;
        entry.crc = info.crc;
        entry.dosDate = info.dosDate;
        entry.externalAttributes = info.external_fa;
        entry.compressedSize = info.compressed_size;
        entry.uncompressedSize = info.uncompressed_size;
        if (unzGetFilePos64(reader, &entry.position) != UNZ_OK)
            return fail(Failure::NotAnArchive, QStringLiteral("The archive's directory is damaged."));
        entries.push_back(entry);
        // Tested inside the loop, so that an oversized directory is given up at the first entry
        // beyond the limit instead of being loaded whole.
        if (qint64(entries.size()) > limits.maxEntries)
            return fail(Failure::TooManyEntries,
                        QStringLiteral("The archive holds more than %1 entries; nothing was extracted.")
                            .arg(limits.maxEntries));
    }
    return true;
}

QStringList ZipArchive::entryNames() const {
    QStringList names;
    for (const Entry& entry : d->entries)
        names << entry.name;
    return names;
}

// Judges the whole archive by its directory alone, so that one bad entry stops the extraction
// before anything is written. Entries that would later be filtered out or replaced by a later one
// of the same name count as well.
bool ZipArchive::Private::checkEntries() {
    // Asked again although readEntries() did so, because the limits may have been changed since
    // the archive was opened.
    if (qint64(entries.size()) > limits.maxEntries)
        return fail(
            Failure::TooManyEntries,
            QStringLiteral("The archive holds more than %1 entries; nothing was extracted.").arg(limits.maxEntries));
    // Sizes beyond what a signed count holds read as -1, which no bound accepts.
    auto sizeOf = [](ZPOS64_T size) { return size > ZPOS64_T(std::numeric_limits<qint64>::max()) ? -1 : qint64(size); };
    qint64 total = 0;
    for (const Entry& entry : entries) {
        if (entry.nameHasNul || !isSafeEntryName(entry.name))
            return fail(Failure::UnsafeName,
                        QStringLiteral("The archive holds an entry outside its folder (\"%1\"); nothing was extracted.")
                            .arg(entry.name),
                        entry.name);
        if (entry.isSymlink())
            return fail(
                Failure::Link,
                QStringLiteral("The archive holds a symbolic link (\"%1\"); nothing was extracted.").arg(entry.name),
                entry.name);
        const qint64 size = sizeOf(entry.uncompressedSize);
        // acceptsEntry() tests this too; it is asked here first so that a size beyond the limit is
        // reported as EntryTooLarge and not as Expanded.
        if (size < 0 || size > limits.maxEntrySize)
            return fail(
                Failure::EntryTooLarge,
                QStringLiteral("\"%1\" is larger than this program accepts; nothing was extracted.").arg(entry.name),
                entry.name);
        if (!limits.acceptsEntry(size, sizeOf(entry.compressedSize)))
            return fail(Failure::Expanded,
                        QStringLiteral("\"%1\" declares %2 bytes packed into %3, far more than an archive of this kind "
                                       "holds; nothing was extracted.")
                            .arg(entry.name)
                            .arg(size)
                            .arg(qint64(entry.compressedSize)),
                        entry.name);
        total += size;
        if (total > limits.maxTotalSize)
            return fail(Failure::TooLargeInTotal,
                        QStringLiteral("The archive's content is larger than this program accepts; nothing was "
                                       "extracted."));
    }
    // The entries together are measured against the archive file's real size. This catches many
    // small entries that each pass thanks to the allowance, which counts only once here.
    if (!limits.acceptsArchive(qint64(entries.size()), total, archiveSize))
        return fail(
            Failure::Expanded,
            QStringLiteral("The archive's entries declare %1 bytes in an archive of %2, far more than an archive "
                           "of this kind holds; nothing was extracted.")
                .arg(total)
                .arg(archiveSize));
    return true;
}

// Streams one entry's plain content to `sink` in chunks: read raw, decrypt, inflate, deliver. The
// sink gets data before the CRC is known, so what it collected counts only if this returns true;
// unzipFileTo() and dataOfEntry() throw it away otherwise.
bool ZipArchive::Private::extract(const Entry& entry, const std::function<bool(const char*, qint64)>& sink) {
    if (entry.method != 0 && entry.method != Z_DEFLATED)
        return fail(Failure::Unsupported,
                    QStringLiteral("\"%1\" uses a compression this program cannot read.").arg(entry.name), entry.name);
    const bool encrypted = entry.flag & flagEncrypted;
    if (encrypted && password.isEmpty())
        return fail(Failure::WrongPassword, QStringLiteral("\"%1\" is protected by a password.").arg(entry.name),
                    entry.name);
    // A copy, because minizip takes a pointer it may write through and the entry is const.
    unz64_file_pos position = entry.position;
    int method = 0;
    int level = 0;
    // Opened in raw mode (the final 1), so the reads below return the stored bytes, the encryption
    // header included, and minizip checks no CRC.
    if (unzGoToFilePos64(reader, &position) != UNZ_OK || unzOpenCurrentFile2(reader, &method, &level, 1) != UNZ_OK)
        return fail(Failure::Damaged, QStringLiteral("\"%1\" cannot be read.").arg(entry.name), entry.name);

    PkwareCipher cipher(password);
    bool ok = true;
    if (encrypted) {
        QByteArray header(PkwareCipher::headerSize, Qt::Uninitialized);
        const int n = unzReadCurrentFile(reader, header.data(), unsigned(header.size()));
        const auto check =
            PkwareCipher::checkByte(uint32_t(entry.crc), uint32_t(entry.dosDate), entry.flag & flagDataDescriptor);
        // A successful check also leaves the cipher's keys at the first byte of the data.
        if (n != PkwareCipher::headerSize || !cipher.checkHeader(header, check)) {
            unzCloseCurrentFile(reader);
            wrongPassword = true;
            return fail(Failure::WrongPassword, QStringLiteral("The password is wrong."), entry.name);
        }
    }

    z_stream stream{};
    const bool deflated = entry.method == Z_DEFLATED;
    if (deflated && inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        unzCloseCurrentFile(reader);
        return fail(Failure::Other, QStringLiteral("The decompressor cannot start."), entry.name);
    }
    QByteArray in(chunkSize, Qt::Uninitialized);
    QByteArray out(chunkSize, Qt::Uninitialized);
    uLong crc = crc32(0L, Z_NULL, 0);
    ZPOS64_T total = 0;
    // Stored data has no end mark of its own, so it starts out as ended; deflated data must reach
    // Z_STREAM_END.
    bool streamEnded = !deflated;
    auto deliver = [&](const char* bytes, qint64 n) {
        total += ZPOS64_T(n);
        // Tested before the sink is called, so the sink never gets more than the declared size.
        // The limits were applied to declared sizes, and this is what holds the real data to them.
        if (total > entry.uncompressedSize) {
            ok = false; // more data than the directory announced
            return;
        }
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes), uInt(n));
        ok = sink(bytes, n) && !askCancel();
        extractedBytes += n;
        if (ok && progress)
            progress(extractedBytes, bytesToExtract);
    };
    for (int n; ok && (n = unzReadCurrentFile(reader, in.data(), unsigned(in.size()))) != 0;) {
        if (n < 0) {
            ok = false;
            break;
        }
        if (encrypted)
            cipher.decrypt(in.data(), n);
        if (!deflated) {
            deliver(in.constData(), n);
            continue;
        }
        stream.next_in = reinterpret_cast<Bytef*>(in.data());
        stream.avail_in = uInt(n);
        // One chunk of input can unpack to many buffers of output, so inflate runs until it leaves
        // room in the buffer. Z_BUF_ERROR only says that it can do nothing more without further
        // input.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = uInt(out.size());
            const int status = inflate(&stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                ok = false;
                break;
            }
            deliver(out.constData(), out.size() - stream.avail_out);
            streamEnded = status == Z_STREAM_END;
        } while (ok && !streamEnded && stream.avail_out == 0);
    }
    if (deflated)
        inflateEnd(&stream);
    unzCloseCurrentFile(reader);
    // Asked first: a cancel also sets `ok` to false and would otherwise be reported as damage.
    if (wasCancelled)
        return fail(Failure::Cancelled, QStringLiteral("Cancelled."));
    if (!ok || !streamEnded || total != entry.uncompressedSize || crc != entry.crc) {
        // With the traditional cipher one wrong password in 256 passes the header check.
        wrongPassword = encrypted;
        return fail(Failure::Damaged,
                    encrypted ? QStringLiteral("\"%1\" cannot be decrypted: the password is wrong or the archive is "
                                               "damaged.")
                                    .arg(entry.name)
                              : QStringLiteral("\"%1\" is damaged.").arg(entry.name),
                    entry.name);
    }
    return true;
}

bool ZipArchive::checkEntries() {
    if (!d->reader)
        return d->fail(Failure::Other, QStringLiteral("No archive is open for reading."));
    return d->checkEntries();
}

// Extracts in two stages: first the directory, the filter and the free space are examined, then
// the entries are written one by one. A failure or cancel in the second stage leaves the files
// finished so far in place.
bool ZipArchive::unzipFileTo(const QString& directory, bool overwrite) {
    if (!d->reader)
        return d->fail(Failure::Other, QStringLiteral("No archive is open for reading."));
    if (!d->checkEntries())
        return false;
    if (!QDir().mkpath(directory))
        return d->fail(Failure::WriteFailed, QStringLiteral("The folder %1 cannot be created.").arg(directory));
    // Resolved only after mkpath, since the canonical path of a missing folder is empty.
    const QString root = QFileInfo(directory).canonicalFilePath();
    auto inside = [&root](const QString& path) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        // The slash is added so that "/x/ab" does not count as lying inside "/x/a".
        return canonical == root || canonical.startsWith(root + QLatin1Char('/'));
    };
    // Of two entries with the same name, the later one counts.
    QHash<QString, std::size_t> lastIndex;
    // insert() replaces the earlier value: for "a", "b", "a" the index of "a" ends as 2, and entry
    // 0 is skipped below.
    for (std::size_t index = 0; index < d->entries.size(); ++index)
        lastIndex.insert(d->entries[index].name, index);
    // Must pick the same files as the writing loop below, or the space check and the progress
    // total would not match what is written.
    auto extracted = [&](std::size_t index) {
        const Entry& entry = d->entries[index];
        return lastIndex.value(entry.name) == index && !entry.isDirectory() &&
               (!d->acceptName || d->acceptName(entry.name));
    };
    // Everything that will be written must fit on the target's disk: refused before the first byte otherwise.
    d->bytesToExtract = 0;
    d->extractedBytes = 0;
    for (std::size_t index = 0; index < d->entries.size(); ++index)
        if (extracted(index))
            d->bytesToExtract += qint64(d->entries[index].uncompressedSize);
    const qint64 available =
        d->limits.availableBytes ? d->limits.availableBytes(root) : QStorageInfo(root).bytesAvailable();
    // With 1000 MB free and a reserve of 200 MB, 800 MB are accepted and 801 refused.
    if (d->bytesToExtract > available - d->limits.reserveBytes)
        return d->fail(Failure::NoRoom,
                       QStringLiteral("The archive's content (%1 MB) does not fit in the free space of the disk; "
                                      "nothing was extracted.")
                           .arg(QString::number(double(d->bytesToExtract) / 1e6, 'f', 1)));
    for (std::size_t index = 0; index < d->entries.size(); ++index) {
        const Entry& entry = d->entries[index];
        if (d->askCancel())
            return d->fail(Failure::Cancelled, QStringLiteral("Cancelled."));
        if (lastIndex.value(entry.name) != index)
            continue;
        if (d->acceptName && !d->acceptName(entry.name)) {
            QV_WARN(QStringLiteral("\"%1\" does not belong in this kind of archive: left out").arg(entry.name));
            continue;
        }
        const QString target = QDir::cleanPath(root + QLatin1Char('/') + entry.name);
        const QString parent = entry.isDirectory() ? target : QFileInfo(target).path();
        // The folder has to exist before inside() can resolve it; this catches a link within the
        // target folder that leads out of it.
        if (!QDir().mkpath(parent) || !inside(parent))
            return d->fail(
                Failure::WriteFailed,
                QStringLiteral("The folder for \"%1\" cannot be created inside %2.").arg(entry.name, directory),
                entry.name);
        if (entry.isDirectory())
            continue;
        const QFileInfo existing(target);
        if (existing.exists() || existing.isSymLink()) {
            // `overwrite` applies to plain files only: a folder or a link in the target's place is
            // a failure in either case.
            if (!overwrite || existing.isDir() || existing.isSymLink())
                return d->fail(Failure::WriteFailed,
                               QStringLiteral("\"%1\" already exists in %2.").arg(entry.name, directory), entry.name);
        }
        // Written beside the target and renamed over it once complete: the target never holds half an entry.
        AtomicFile file(target);
        file.setSyncToDisk(false);
        if (!file.open())
            return d->fail(Failure::WriteFailed, file.errorString(), entry.name);
        bool written = true;
        const bool extracted = d->extract(entry, [&file, &written](const char* bytes, qint64 n) {
            written = file.write(QByteArrayView(bytes, n));
            return written;
        });
        if (!extracted) {
            file.cancel();
            // If the write failed, extract() has recorded a fault of the entry, so that is
            // replaced by the file's own error. In the other case the failure recorded by
            // extract() stands, a cancel included.
            return written ? false : d->fail(Failure::WriteFailed, file.errorString(), entry.name);
        }
        if (!file.commit())
            return d->fail(Failure::WriteFailed, file.errorString(), entry.name);
    }
    return true;
}

// Returns one entry's content in memory. The name must match exactly, with "/" between folders.
// The search runs from the end, so the later of two equal names counts, as in unzipFileTo(). A
// negative `maxSize` means no bound, and the limits of checkEntries() are not applied here.
std::optional<QByteArray> ZipArchive::dataOfEntry(const QString& entryName, qint64 maxSize) {
    if (!d->reader) {
        d->fail(Failure::Other, QStringLiteral("No archive is open for reading."));
        return std::nullopt;
    }
    for (auto it = d->entries.rbegin(); it != d->entries.rend(); ++it) {
        const Entry& entry = *it;
        if (entry.name != entryName)
            continue;
        // Comparing the declared size is enough, because extract() stops an entry that delivers
        // more than it declared.
        if (maxSize >= 0 && entry.uncompressedSize > ZPOS64_T(maxSize)) {
            d->fail(Failure::EntryTooLarge,
                    QStringLiteral("\"%1\" is larger than %2 bytes.").arg(entryName).arg(maxSize), entryName);
            return std::nullopt;
        }
        QByteArray data;
        if (!d->extract(entry, [&data](const char* bytes, qint64 n) {
                data.append(bytes, n);
                return true;
            }))
            return std::nullopt;
        return data;
    }
    d->fail(Failure::Other, QStringLiteral("The archive holds no entry \"%1\".").arg(entryName), entryName);
    return std::nullopt;
}

// May be called with nothing open, as the destructor does after writing. Clearing the entries and
// the size keeps the next archive from being judged by this one's figures.
void ZipArchive::unzipCloseFile() {
    if (d->reader)
        unzClose(d->reader);
    d->reader = nullptr;
    d->entries.clear();
    d->archiveSize = -1;
}
