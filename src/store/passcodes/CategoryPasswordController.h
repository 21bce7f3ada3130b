#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What a category's controller offers to the passcode of that category. Encrypted attributes are read and written
// under the built-in device reference; a value that cannot be decrypted reads as nothing.
class CategoryPasswordController {
public:
    virtual ~CategoryPasswordController() = default;

    // The decrypted text of an encrypted attribute (ENC_PASSWORD, ENC_PASSWORD_TYPE, ENC_SEC_QUESTION_1, ...).
    [[nodiscard]] virtual std::optional<QString> decryptedAttribute(const QString& attribute) const = 0;
    // Stores the text encrypted; an empty text leaves the attribute without a value.
    virtual void setEncryptedAttribute(const QString& attribute, const QString& text) = 0;
    virtual void setPasswordLastChangedDate(const QDateTime& date) = 0;
    [[nodiscard]] virtual QDateTime passwordLastChangedDate() const = 0;
    // The category is marked as protected by a passcode of its own (IS_MASTER_CODE_PROTECTED).
    [[nodiscard]] virtual bool isDoubleProtected() const = 0;
    // The safe is open and the digest of the entry equals the stored one.
    [[nodiscard]] virtual bool isPasswordGood(const QString& password) = 0;
    // Opens the category when the passcode is good; answers whether it is.
    virtual bool authenticatePassword(const QString& password) = 0;
    virtual void changesOccuredImpactingCatContent(bool impacting) = 0;
    [[nodiscard]] virtual bool commitChangesWithChangeNotification(bool notify) = 0;
    [[nodiscard]] virtual bool saveCatFile() = 0;

    // The controller of the current category, given by the category layer; none when no category is current.
    using Provider = std::function<std::shared_ptr<CategoryPasswordController>()>;
    static void setCurrentCategoryProvider(Provider provider);
    [[nodiscard]] static std::shared_ptr<CategoryPasswordController> currentCategory();
};
