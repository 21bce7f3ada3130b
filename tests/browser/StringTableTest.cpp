/*
 * Reads the project's own C++ sources as text, picks out the literals passed to the translator
 * with regular expressions, and checks that each is a key of the main JSON string table. Titles
 * that menus and lists build from their own tables are collected by calling that code. Misses are
 * gathered from both passes and reported together at the end. The source tree has to be present on
 * disk when the test runs.
 */
#include "browser/list/ItemListModel.h"
#include "browser/list/OrderingModel.h"
#include "shell/menus/MenuIconFont.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Goes two folders up from this file's own folder, tests/browser, to the project root. The path
// comes from __FILE__, so it has to resolve where the test runs.
const QString kSourceRoot = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(QStringLiteral("../.."));

QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// An unreadable or malformed table gives an empty set, which the test checks for before comparing
// anything.
QSet<QString> mainTableKeys() {
    const QJsonObject table =
        QJsonDocument::fromJson(readFile(kSourceRoot + QStringLiteral("/resources/strings/Localizable.json")).toUtf8())
            .object();
    const QStringList keys = table.keys();
    return {keys.begin(), keys.end()};
}

// Turns the inside of a C++ literal into the text it stands for: \n and \t become a newline and a
// tab, and other escapes lose their backslash, so \" becomes a quote. A lone backslash at the end
// is kept, which also avoids reading past the end.
QString unescaped(const QString& literal) {
    QString text;
    for (qsizetype i = 0; i < literal.size(); ++i) {
        if (literal.at(i) != u'\\' || i + 1 == literal.size()) {
            text += literal.at(i);
            continue;
        }
        // Steps over the escaped character as well, so the second backslash of an escaped pair is
        // not taken as the start of another escape.
        const QChar next = literal.at(++i);
        text += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next;
    }
    return text;
}

// The literal texts a source file hands to the main table: LocaleManager::translate("...") with no table named,
// and the file's one-line helpers that forward a C string to it (tr_("..."), localized("..."), ...).
QStringList textsTranslatedIn(const QString& source) {
    QStringList helpers{QStringLiteral("LocaleManager::translate")};
    // The backup windows share one such helper.
    if (source.contains(QLatin1String("using BackupSheetKit::translated;")))
        helpers << QStringLiteral("translated");
    // Captures the name of a function that takes one const char* and whose body starts by
    // returning its translation; calls to that name are then searched in the same file.
    static const QRegularExpression helper(QStringLiteral(
        R"(QString (\w+)\(const char\* \w+\) \{\s*return LocaleManager::translate\(QString::from\w+\(\w+\)\);)"));
    for (const QRegularExpressionMatch& match : helper.globalMatch(source))
        helpers << match.captured(1);
    // Backslash pairs are consumed as a unit, so an escaped quote does not end the literal.
    static const QString literal = QStringLiteral(R"("(?:[^"\\]|\\.)*")");
    static const QRegularExpression piece(literal);
    QStringList texts;
    for (const QString& name : helpers) {
        // The lookbehind rejects longer names and member or qualified calls that merely end in the
        // helper's name. The groups are the optional string wrapper, one or more adjacent
        // literals, an optional closing parenthesis, and the comma or parenthesis after it.
        const QRegularExpression call(QStringLiteral(R"((?<![\w:>.])%1\(\s*(QStringLiteral\(|QString::from\w+\()?\s*)"
                                                     R"(((?:%2\s*)+)(\)\s*)?([,)]))")
                                          .arg(QRegularExpression::escape(name), literal));
        for (const QRegularExpressionMatch& match : call.globalMatch(source)) {
            // For a bare literal, tr_("A", x) has a comma with no parenthesis closed and is
            // skipped, while in f(tr_("A"), x) the call is closed first and the comma belongs to
            // f, so "A" is kept. For a wrapped literal the first parenthesis closes only the
            // wrapper, so a comma after it, or anything else such as .arg(...), rules the call
            // out.
            const bool wrapped = !match.captured(1).isEmpty();
            const bool closed = !match.captured(3).isEmpty();
            const bool moreArguments = match.captured(4) == u",";
            // A second argument names another table.
            if ((wrapped && (!closed || moreArguments)) || (!wrapped && !closed && moreArguments))
                continue;
            // Adjacent literals form one string in C++, so "A " "B" is looked up as "A B"; the
            // outer quotes of each piece are cut off before unescaping.
            QString text;
            for (const QRegularExpressionMatch& part : piece.globalMatch(match.captured(2)))
                text += unescaped(part.captured(0).mid(1, part.capturedLength(0) - 2));
            texts << text;
        }
    }
    return texts;
}

// Every text the browser, the shell and the backup windows look up in the main string table is one of its keys, so
// that a table of another language can translate it: literal texts in the sources and the titles the menus and lists
// build from their own tables.
TEST(StringTable, HoldsEveryTextOfTheBrowserAndTheShell) {
    const QSet<QString> keys = mainTableKeys();
    ASSERT_FALSE(keys.isEmpty()) << "no string table under " << kSourceRoot.toStdString();
    QStringList missing;
    int scanned = 0;
    for (const char* folder : {"src/browser", "src/shell", "src/backup/ui"}) {
        QDirIterator files(kSourceRoot + u'/' + QLatin1String(folder), {QStringLiteral("*.cpp")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            ++scanned;
            for (const QString& text : textsTranslatedIn(readFile(path))) {
                if (!keys.contains(text))
                    missing << QStringLiteral("%1: %2").arg(QDir(kSourceRoot).relativeFilePath(path), text);
            }
        }
    }
    // Without this, a wrong folder would find no files and the scan would pass without checking
    // anything.
    ASSERT_GT(scanned, 0);

    // These titles reach the translator through variables, so the literal scan cannot find them.
    QStringList built;
    for (const char* action :
         {"copySelectedItems", "pasteSelectedItems", "shareSelectedItems", "deleteSelectedItems", "selectAllItems",
          "changeBackground", "editCategory", "deleteCategory", "newCategoryiCloud", "newCategoryLocal", "getInfo"}) {
        // An action without a title of its own is passed over, not counted as missing.
        if (const auto title = MenuIconFont::titleForAction(QLatin1String(action)))
            built << title->text;
    }
    for (const QString& key : OrderingModel::possibleKeys())
        built << OrderingModel::labelForKey(key);
    // An empty list is enough, since the column headers do not depend on rows.
    const ItemListModel list;
    for (int column = 0; column < ItemListModel::ColumnCount; ++column)
        built << list.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    for (const QString& text : built) {
        if (!keys.contains(text))
            missing << QStringLiteral("built title: %1").arg(text);
    }
    EXPECT_TRUE(missing.isEmpty()) << "add these to resources/strings/Localizable.json:\n"
                                   << missing.join(u'\n').toStdString();
}

} // namespace
