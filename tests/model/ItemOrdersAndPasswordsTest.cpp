/*
 * Checks how category and item controllers order items, rename them, fill in a web login and rate
 * passwords. The tests build accounts on the fixture's store, change them through a controller,
 * then look at the value returned, at whether anything is left uncommitted and at whether a
 * notification went out. To show that a change is not merely held by the controller that made it,
 * some of them read the item again through a second controller on the same database object. The
 * last two also edit field definitions in the configuration context and roll them back.
 */
#include "CommitRecorder.h"
#include "ModelFixture.h"

#include "model/items/URLInteractionController.h"
#include "store/passcodes/PasswordCheckerManager.h"

namespace {

class ItemOrdersAndPasswordsTest : public ModelFixture {
protected:
    // A web account with a title, its main password, committed.
    ItemICPtr account(const CatICPtr& category, const QString& title, const QString& password) {
        // The steps use EXPECT, not ASSERT, because ASSERT cannot be used in a function that
        // returns a value; after a failed step the account is still handed to the test.
        const ItemICPtr item = makeWebAccount(category);
        EXPECT_TRUE(item->setTitle(title));
        // An empty password leaves the field untouched, which is how the tests get an item that
        // has no password at all.
        if (!password.isEmpty()) {
            EXPECT_TRUE(item->setValueForFieldName(password, QStringLiteral("Password")));
        }
        // With everything committed here, a later shouldCommitDataChange() check speaks only of
        // the test's own change.
        EXPECT_TRUE(item->commitChangesWithChangeNotification(false));
        return item;
    }
    // An item without a title adds an empty string, so the list keeps one entry per item and can
    // be compared position by position.
    static QStringList titles(const QList<ItemICPtr>& items) {
        QStringList list;
        for (const ItemICPtr& item : items)
            list.append(item->title().value_or(QString()));
        return list;
    }
};

// Moved items take the middle of the neighbours that stay, 0 before the first and the largest whole order + 1
// after the last, keep their given order and are committed.
TEST_F(ItemOrdersAndPasswordsTest, MoveItemsToPosition) {
    const CatICPtr category = makeCategory(QStringLiteral("Web"));
    QList<ItemICPtr> items;
    for (const char* title : {"A", "B", "C", "X", "Y"})
        items.append(account(category, QLatin1String(title), QString()));
    // The staying items keep their orders, out of 4, 5, 6, 10, 11 for A, B, C, X, Y. At position
    // 0, X goes between 0 and 4 and gets 2, then Y goes between 2 and 4 and gets 3. At position 5,
    // X goes between C's 6 and the upper bound 11 + 1 = 12 and gets 9, then Y goes between 9 and
    // 12 and gets 10.5.
    const struct {
        int position;
        QList<int> moved; // indexes in items
        // The upper bound is taken anew for each moved item and counts those still waiting to
        // move. With Y moved first at position 4, Y gets 9 and the largest order left is X's 10,
        // so X goes between 9 and 11 and gets 10, not 10.5.
        QList<double> expected;
        QStringList shown;
    } cases[] = {
        {0, {3, 4}, {2.0, 3.0}, {"X", "Y", "A", "B", "C"}},
        {1, {3, 4}, {4.5, 4.75}, {"A", "X", "Y", "B", "C"}},
        {5, {3, 4}, {9.0, 10.5}, {"A", "B", "C", "X", "Y"}},
        {4, {4, 3}, {9.0, 10.0}, {"A", "B", "C", "Y", "X"}},
        // The drop index counts the dragged items too: A dropped just after itself stays first.
        {1, {0}, {2.5}, {"A", "B", "C", "X", "Y"}},
        {-3, {1}, {2.0}, {"B", "A", "C", "X", "Y"}},  // clamped to the start
        {99, {0}, {11.5}, {"B", "C", "X", "Y", "A"}}, // clamped to the end
    };
    for (const auto& c : cases) {
        // Each case needs the same starting orders, since the one before it has moved and
        // committed some. The gap between 6 and 10 tells the last staying item apart from the
        // largest order in the category.
        for (int i = 0; i < items.size(); ++i)
            items[i]->setOrder(QList<double>{4.0, 5.0, 6.0, 10.0, 11.0}[i]);
        for (const ItemICPtr& item : items)
            (void)item->commitChangesWithChangeNotification(false);
        QList<ItemICPtr> moved;
        for (const int index : c.moved)
            moved.append(items[index]);
        // Made after the reset, so that the commits above cannot appear among its notifications.
        CommitRecorder recorder;
        category->moveItemICs(moved, c.position);
        // The orders are compared in the sequence the items were dragged, which need not be the
        // sequence they had in the category.
        for (int i = 0; i < moved.size(); ++i) {
            EXPECT_DOUBLE_EQ(moved[i]->order(), c.expected[i]) << c.position << " " << i;
            EXPECT_FALSE(moved[i]->shouldCommitDataChange());
        }
        EXPECT_TRUE(recorder.notifications.isEmpty()) << c.position;
        // Reading the category again shows that the new orders really decide the sequence shown.
        EXPECT_EQ(titles(category->itemICInCategory()), c.shown) << c.position;
    }
}

// The shown order of a list becomes the items' orders 0, 1, 2, ..., each committed and announced.
TEST_F(ItemOrdersAndPasswordsTest, SaveShownOrder) {
    const CatICPtr category = makeCategory(QStringLiteral("Web"));
    const ItemICPtr a = account(category, QStringLiteral("A"), QString());
    const ItemICPtr b = account(category, QStringLiteral("B"), QString());
    const ItemICPtr c = account(category, QStringLiteral("C"), QString());
    CommitRecorder recorder;
    // The list differs from the order of creation, so the test would fail if the call left the
    // orders alone: C gets 0, A gets 1, B gets 2.
    category->saveOrdersFromArrayController({c, a, b});
    EXPECT_EQ(titles(category->itemICInCategory()), (QStringList{"C", "A", "B"}));
    EXPECT_DOUBLE_EQ(c->order(), 0.0);
    EXPECT_DOUBLE_EQ(b->order(), 2.0);
    EXPECT_FALSE(a->shouldCommitDataChange());
    // Saving a whole list must be announced, unlike moveItemICs, which has to stay silent.
    EXPECT_FALSE(recorder.notifications.isEmpty());
}

// A title changed on the fly is committed at once, without notifications; an unavailable item refuses.
TEST_F(ItemOrdersAndPasswordsTest, TitleOnTheFly) {
    const ItemICPtr item = account(makeCategory(QStringLiteral("Web")), QStringLiteral("Old"), QString());
    CommitRecorder recorder;
    EXPECT_TRUE(item->setTitleOnTheFly(QStringLiteral("New")));
    EXPECT_FALSE(item->shouldCommitDataChange());
    EXPECT_TRUE(recorder.notifications.isEmpty());
    // A new controller on the same database object reads the title, so it cannot come from a value
    // kept in the first controller.
    EXPECT_EQ(ItemInterationController::ItemInterationControllerWithItem(item->dbItem())->titleOnTheFly(),
              QStringLiteral("New"));
    // Setting the title it already has gives false, so false can also mean that there was nothing
    // to change.
    EXPECT_FALSE(item->setTitleOnTheFly(QStringLiteral("New")));
    item->markAsUnusable();
    // A different title is used here, so that the refusal cannot be put down to an unchanged
    // value.
    EXPECT_FALSE(item->setTitleOnTheFly(QStringLiteral("Other")));
}

// The address triple records what a web form took, forgets it on reset, and commits the item each time.
TEST_F(ItemOrdersAndPasswordsTest, AddressTripleRecordsFormValues) {
    const ItemICPtr item = makeWebAccount(makeCategory(QStringLiteral("Web")));
    // The address is left uncommitted on purpose or not at no cost: the commits made by the
    // triple's setters take it along, and nothing is pending after them.
    ASSERT_TRUE(item->setValueForFieldName(QStringLiteral("example.org"), QStringLiteral("Url")));
    const auto triple = item->mainURLIC();
    ASSERT_TRUE(triple);
    // No password is set yet, which gives level 0; the "abc" set below gives level 1.
    EXPECT_EQ(triple->passwordSecurityLevel(), 0);

    CommitRecorder recorder;
    // The three arguments are checked separately below: the value, the field's path in the form,
    // and the page address.
    EXPECT_TRUE(triple->setUsername(QStringLiteral("me"), QStringLiteral("form.user"),
                                    QStringLiteral("https://example.org/login")));
    EXPECT_TRUE(triple->setPassword(QStringLiteral("abc"), QStringLiteral("form.pass"),
                                    QStringLiteral("https://example.org/login")));
    EXPECT_FALSE(item->shouldCommitDataChange());
    EXPECT_TRUE(recorder.notifications.isEmpty());
    const ItemICPtr reread = ItemInterationController::ItemInterationControllerWithItem(item->dbItem());
    const auto stored = reread->mainURLIC();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->usernameFieldIC()->value(), QStringLiteral("me"));
    EXPECT_EQ(stored->usernameFieldIC()->javaPath(), QStringLiteral("form.user"));
    EXPECT_EQ(stored->passwordFieldIC()->javaPath(), QStringLiteral("form.pass"));
    // The page address recorded from the form wins in bestURL(), while visibleURL() keeps the
    // address entered in the item.
    EXPECT_EQ(stored->bestURL(), QStringLiteral("https://example.org/login"));
    EXPECT_EQ(stored->visibleURL(), QStringLiteral("example.org"));
    EXPECT_EQ(stored->passwordSecurityLevel(), 1);

    // The reset goes through one controller and is checked through another that was made before
    // it, so the second must see the current data, not a copy from its creation.
    EXPECT_TRUE(triple->resetAssociatedInformation());
    EXPECT_FALSE(item->shouldCommitDataChange());
    // A path that is absent and one that is empty both count as forgotten.
    EXPECT_EQ(stored->usernameFieldIC()->javaPath().value_or(QString()), QString());
    EXPECT_EQ(stored->passwordFieldIC()->javaPath().value_or(QString()), QString());
    EXPECT_EQ(stored->bestURL(), QStringLiteral("example.org"));
    // Only what was learned from the form goes; the user name itself stays.
    EXPECT_EQ(stored->usernameFieldIC()->value(), QStringLiteral("me"));
}

// Strength of the main password, its label and tooltip.
TEST_F(ItemOrdersAndPasswordsTest, MainPasswordStrength) {
    const CatICPtr category = makeCategory(QStringLiteral("Web"));
    // Neighbouring rows differ by one character to pin the limits for these mixes: 8 characters
    // give level 2 and 9 give level 3, 16 give level 4 and 17 give level 5.
    const struct {
        const char* password;
        int level;
        const char* label;
    } cases[] = {
        {"", 0, "No Password"},
        {"abc", 1, "Weak"},
        {"Abcdefg1", 2, "Fair"},
        {"Abcdefgh1", 3, "Good"},
        {"Abcdefghijklmn!x", 4, "Excellent"},
        {"Abcdefghijklmn!xy", 5, "Fantastic"},
    };
    for (const auto& c : cases) {
        // The added "?" gives the row without a password a title that is not empty.
        const ItemICPtr item =
            account(category, QLatin1String(c.password) + QStringLiteral("?"), QLatin1String(c.password));
        EXPECT_EQ(item->mainPasswordSecurityLevel(), c.level) << c.password;
        EXPECT_EQ(item->mainPasswordSecurityLevelDescription(), QLatin1String(c.label));
        EXPECT_EQ(item->mainPasswordSecurityLevelTooltip(), QStringLiteral("Password strength: ") + c.label);
    }
}

// Other items of the store whose main password is too close count as compromised; the item itself never does.
TEST_F(ItemOrdersAndPasswordsTest, CompromisedPasswords) {
    const CatICPtr category = makeCategory(QStringLiteral("Web"));
    const ItemICPtr first = account(category, QStringLiteral("first"), QStringLiteral("Summer2024!"));
    const ItemICPtr sameInCase = account(category, QStringLiteral("case"), QStringLiteral("summer2024!"));
    // Four characters of the first password are replaced: u, e, 2 and 4 each become x. That is
    // still close enough to count.
    const ItemICPtr fourEdits = account(category, QStringLiteral("edits"), QStringLiteral("Sxmmxr20xx!"));
    const ItemICPtr far = account(category, QStringLiteral("far"), QStringLiteral("correct-horse-battery"));
    const ItemICPtr none = account(category, QStringLiteral("none"), QString());

    // The two are the variant in case and the one with four replacements; the distant password and
    // the item without one add nothing.
    EXPECT_EQ(first->numberOfCompromisedPassword(), 2);
    EXPECT_TRUE(first->securityIsCompromised());
    EXPECT_EQ(first->numberOfCompromisedPasswordDesc(), QStringLiteral("2"));
    EXPECT_EQ(sameInCase->numberOfCompromisedPassword(), 2);
    EXPECT_EQ(far->numberOfCompromisedPassword(), 0);
    EXPECT_FALSE(far->securityIsCompromised());
    EXPECT_EQ(none->numberOfCompromisedPassword(), 0);
    // An item without a password has no list at all, rather than an empty one.
    EXPECT_FALSE(none->compromisedCards());

    // The list holds a score for each compared item, near or far, so it is longer than the count:
    // 3 cards against 2 compromised.
    const auto cards = first->compromisedCards();
    ASSERT_TRUE(cards);
    ASSERT_EQ(cards->size(), 3); // every other item with a password, itself and the empty one left out
    for (const auto& card : *cards) {
        EXPECT_FALSE(card.itemIC->isEqual(first.get()));
        // A difference in case alone costs nothing, hence a score of exactly 0.
        if (card.itemIC->isEqual(sameInCase.get())) {
            EXPECT_DOUBLE_EQ(card.score, 0.0);
        }
        if (card.itemIC->isEqual(far.get())) {
            EXPECT_GE(card.score, 5.0);
        }
    }
}

// A password field's strip ends with the strength gauge and its tooltip.
TEST_F(ItemOrdersAndPasswordsTest, StrengthInFieldStrip) {
    const ItemICPtr item = makeWebAccount(makeCategory(QStringLiteral("Web")));
    const FieldICPtr password = item->getFieldInteractionControllerForFieldName(QStringLiteral("Password"));
    ASSERT_TRUE(password);
    ASSERT_TRUE(item->setValueForFieldIC(QStringLiteral("Abcdefg1"), password));
    // The definition belongs to the configuration, not to this item, so the edits below have to be
    // undone at the end of the test.
    const ManagedObjectPtr definition = password->configField();
    definition->setValue(QStringLiteral("mainInfoIsAvailable"), true);
    definition->setValue(QStringLiteral("mainInfoLabelType"), 1);
    // With the three actions off, the strip holds just the text and the gauge, which fixes their
    // indexes at 0 and 1.
    definition->setValue(QStringLiteral("mainInfoActionCopy"), false);
    definition->setValue(QStringLiteral("mainInfoActionShow"), false);
    definition->setValue(QStringLiteral("mainInfoActionOpenURL"), false);
    const QList<QVariantMap> components = password->mainInformationComponents();
    ASSERT_EQ(components.size(), 2);
    EXPECT_EQ(components[0].value(QStringLiteral("string")).toString(), QStringLiteral("Abcdefg1"));
    const QImage gauge = components[1].value(QStringLiteral("image")).value<QImage>();
    EXPECT_EQ(gauge, PasswordCheckerManager::securityLevelImage(2));
    EXPECT_FALSE(gauge.isNull());
    // The identifier joins the field name and the component's index, so "Password,1" asks for the
    // gauge; level 2 reads "Fair".
    EXPECT_EQ(password->mainInformationTooltipForIndentifier(QStringLiteral("Password,1")).toString(),
              QStringLiteral("Password strength: Fair"));
    // Drops the unsaved edits to the definition, which would otherwise stay in the shared
    // configuration context.
    ContextManagement::sharedInstance().configManagedObjectContext()->rollback();
}

// Hovering the copy button of a secret names the field, never its value; other fields show what they copy.
TEST_F(ItemOrdersAndPasswordsTest, CopyTooltipNeverHoldsASecret) {
    const ItemICPtr item = makeWebAccount(makeCategory(QStringLiteral("Web")));
    const struct {
        const char* field;
        const char* value;
        const char* tooltip;
    } cases[] = {
        {"Password", "s3cret-Pass!", "Copy \"Password\" in the clipboard."},
        {"Username", "me", "Copy \"me\" in the clipboard."},
    };
    for (const auto& c : cases) {
        const FieldICPtr field = item->getFieldInteractionControllerForFieldName(QLatin1String(c.field));
        ASSERT_TRUE(field) << c.field;
        ASSERT_TRUE(item->setValueForFieldIC(QLatin1String(c.value), field));
        const ManagedObjectPtr definition = field->configField();
        definition->setValue(QStringLiteral("mainInfoIsAvailable"), true);
        // With label type 0 and copy as the sole action, the copy button is the component at index
        // 0.
        definition->setValue(QStringLiteral("mainInfoLabelType"), 0);
        definition->setValue(QStringLiteral("mainInfoActionCopy"), true);
        definition->setValue(QStringLiteral("mainInfoActionShow"), false);
        definition->setValue(QStringLiteral("mainInfoActionOpenURL"), false);
        const QString tooltip =
            field->mainInformationTooltipForIndentifier(QLatin1String(c.field) + QStringLiteral(",0")).toString();
        EXPECT_EQ(tooltip, QLatin1String(c.tooltip)) << c.field;
        if (QLatin1String(c.field) == QLatin1String("Password")) {
            EXPECT_FALSE(tooltip.contains(QLatin1String(c.value)));
        }
    }
    ContextManagement::sharedInstance().configManagedObjectContext()->rollback();
}

} // namespace
