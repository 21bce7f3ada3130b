/*
 * Checks which text and selection the formatter returns for a proposed edit, given the edit before
 * it and a fixed list of three fruits. An edit is a text, a cursor position and a selection
 * length, so a completion comes back as the full word with its added tail selected. One table
 * covers plain and list mode with a fresh formatter per row; the second test follows a single
 * formatter from no strings to some and back to none.
 */
#include "browser/popovers/AutoCompleteFormatter.h"

#include <gtest/gtest.h>

namespace {

using Edit = AutoCompleteFormatter::Edit;

struct CompletionCase {
    const char* name;
    bool listMode;
    Edit proposed;
    Edit before;
    // Empty when the formatter must leave the typing as it is.
    std::optional<Edit> expected;
};

// The order counts: "ap" fits apple and apricot, and the first one is expected.
const QStringList kFruits{QStringLiteral("apple"), QStringLiteral("apricot"), QStringLiteral("Banana")};

// A length of 0 is a bare cursor; edit("apple", 2, 3) puts it after "ap" with "ple" selected.
Edit edit(const char* text, int location, int length = 0) {
    return Edit{QString::fromUtf8(text), location, length};
}

TEST(AutoCompleteFormatterTest, CompletionTable) {
    const CompletionCase cases[] = {
        {"prefix completes to the first match", false, edit("ap", 2), edit("a", 1), edit("apple", 2, 3)},
        {"longer prefix picks the next match", false, edit("apr", 3), edit("ap", 2), edit("apricot", 3, 4)},
        {"exact string leaves an empty selection", false, edit("apple", 5), edit("appl", 4), edit("apple", 5, 0)},
        {"case counts", false, edit("ba", 2), edit("b", 1), std::nullopt},
        {"no match", false, edit("xy", 2), edit("x", 1), std::nullopt},
        {"deleting never completes", false, edit("a", 1), edit("ap", 2), std::nullopt},
        {"typing in the middle never completes", false, edit("apx", 2), edit("ax", 1), std::nullopt},
        {"typing over a completion completes again", false, edit("apr", 3), edit("apple", 2, 3), edit("apricot", 3, 4)},
        {"list: last entry completes", true, edit("x,ap", 4), edit("x,a", 3), edit("x,apple", 4, 3)},
        {"list: blank after the comma is dropped", true, edit("x, ap", 5), edit("x, a", 4), edit("x,apple", 4, 3)},
        {"list: trailing blank is dropped", true, edit("x,ap ", 5), edit("x,ap", 4), edit("x,apple", 4, 3)},
        {"list: a single entry completes whole", true, edit("apr", 3), edit("ap", 2), edit("apricot", 3, 4)},
        {"list: empty last entry", true, edit("apple, ", 7), edit("apple,", 6), std::nullopt},
        {"list: earlier entries kept as typed", true, edit("a b,  c,Ba", 10), edit("a b,  c,B", 9),
         edit("a b,  c,Banana", 10, 4)},
        {"list: three entries", true, edit("kiwi,pear,Ba", 12), edit("kiwi,pear,B", 11),
         edit("kiwi,pear,Banana", 12, 4)},
    };
    for (const CompletionCase& c : cases) {
        AutoCompleteFormatter formatter;
        formatter.setStrings(kFruits);
        if (c.listMode)
            formatter.setSeparator(QStringLiteral(";")); // the split is at "," whatever the separator is
        const std::optional<Edit> result = formatter.complete(c.proposed, c.before);
        // An assertion, since the lines below read the expected edit and must not be reached when
        // it is empty.
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.name;
        if (result) {
            EXPECT_EQ(result->text, c.expected->text) << c.name;
            EXPECT_EQ(result->location, c.expected->location) << c.name;
            EXPECT_EQ(result->length, c.expected->length) << c.name;
        }
    }
}

TEST(AutoCompleteFormatterTest, EmptyListNeverCompletesAndRemoveAllEmpties) {
    AutoCompleteFormatter formatter;
    // The same edit is tried three times, so just the strings can explain the different answers.
    EXPECT_FALSE(formatter.complete(edit("ap", 2), edit("a", 1)));
    formatter.setStrings(kFruits);
    ASSERT_TRUE(formatter.complete(edit("ap", 2), edit("a", 1)));
    formatter.removeAllStrings();
    EXPECT_FALSE(formatter.complete(edit("ap", 2), edit("a", 1)));
}

} // namespace
