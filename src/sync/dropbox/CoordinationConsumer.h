#pragma once

#include "sync/dropbox/QvFileInfo.h"

// Receives the synchronisation events of one side of a store: the kind (0 create, 1 modify, 2 delete) and the
// file concerned. Any other kind is ignored.
class CoordinationConsumer {
public:
    virtual ~CoordinationConsumer() = default;

    virtual void onNotifyEvent(int kind, const QvFileInfoPtr& fileInfo) {
        switch (kind) {
        case 0:
            create(fileInfo);
            break;
        case 1:
            modify(fileInfo);
            break;
        case 2:
            remove(fileInfo);
            break;
        default:
            break;
        }
    }

protected:
    virtual void create(const QvFileInfoPtr& fileInfo) = 0;
    virtual void modify(const QvFileInfoPtr& fileInfo) = 0;
    virtual void remove(const QvFileInfoPtr& fileInfo) = 0;
};
