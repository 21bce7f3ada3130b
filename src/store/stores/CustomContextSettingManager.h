#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// A directory chosen by the user for stores of their own. The choice is kept in a small file in the private
// documents directory ("bookmark-customDirectory.data", holding the directory's absolute path) and in the user
// defaults "customName", "customPath", "customContexts" and "isCustomActivated".
class CustomContextSettingManager {
public:
    static CustomContextSettingManager& sharedInstance();
    static void resetSharedInstance();

    [[nodiscard]] static QString URLBookMarkForCustomDirectory();
    // Records the directory (it must exist) and posts "URLCustomDirectory"; false, with the failure reported,
    // when it cannot be written.
    bool setURLCustomDirectory(const QString& directory);
    // The recorded directory; none without a record, or when it no longer names a directory (reported).
    [[nodiscard]] std::optional<QString> URLCustomDirectory() const;
    // Runs `operation` with the directory and whether it can be used (a null text when it cannot).
    void performOperation(const std::function<void(const QString&, bool)>& operation, const QString& directory) const;

    // Records the directory under the name and creates its "RootUserDocument" folder; false when either fails.
    bool setCustomName(const QString& name, const QString& directory);
    void deleteCustomName(const QString& name);

    [[nodiscard]] QString getCustomContextPath() const;
    [[nodiscard]] QString getCustomContextName() const;
    [[nodiscard]] QVariantMap getCustomContexts() const { return m_customContexts; }
    [[nodiscard]] bool isCustomActivated() const;
    void setIsCustomActivated(bool activated);

private:
    CustomContextSettingManager();
    QVariantMap m_customContexts;
};
