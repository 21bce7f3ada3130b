#include "FuzzEntries.h"

#include "common/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <ostream>

namespace fuzzentries {
// Test names and messages show the reader's name.
void PrintTo(const Target& target, std::ostream* out) {
    *out << target.name;
}
} // namespace fuzzentries

namespace {

// Every input checked in for a reader (seeds and the inputs that once crashed it) runs through the same entry
// point as in the fuzzing build; a crash or a sanitizer report fails the test.
class CorpusReplay : public ::testing::TestWithParam<fuzzentries::Target> {};

TEST_P(CorpusReplay, EveryInputIsReadWithoutCrashing) {
    testsupport::ScopedHome home;
    const QDir corpus(QStringLiteral(QUIVERN_FUZZ_CORPUS "/") + QString::fromLatin1(GetParam().name));
    const QStringList inputs = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(inputs.isEmpty()) << "no corpus at " << corpus.path().toStdString();
    for (const QString& name : inputs) {
        SCOPED_TRACE(name.toStdString());
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray input = file.readAll();
        GetParam().run(reinterpret_cast<const uint8_t*>(input.constData()), static_cast<size_t>(input.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, CorpusReplay, ::testing::ValuesIn(fuzzentries::targets()),
                         [](const ::testing::TestParamInfo<fuzzentries::Target>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
