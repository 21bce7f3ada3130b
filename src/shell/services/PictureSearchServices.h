#pragma once

#include "store/services/ReplaceableService.h"

#include <QImage>
#include <QString>

#include <functional>

class QWidget;

// The picture search that a card's picture field offers in edit mode. The sharing subsystem installs it at
// start-up; until then nothing is offered, so a picture field shows no search at all rather than one that fails.
class PictureSearchServices : public ReplaceableService<PictureSearchServices> {
public:
    // The picture chosen and the web address it came from.
    using Chosen = std::function<void(const QImage& image, const QString& address)>;

    virtual ~PictureSearchServices() = default;

    // instance() and setInstance() come from ReplaceableService.

    [[nodiscard]] virtual bool isAvailable() const { return false; }
    // The text a search for a picture of the item titled `title` proposes (the title itself by default).
    [[nodiscard]] virtual QString searchTextForTitle(const QString& title) const { return title; }
    // A new search view (the caller owns it and shows it in a popover) that starts with `searchText` and hands a
    // chosen picture to `chosen`; nullptr when no search is installed.
    [[nodiscard]] virtual QWidget* makePictureSearch(const QString& searchText, Chosen chosen) {
        (void)searchText, (void)chosen;
        return nullptr;
    }
};
