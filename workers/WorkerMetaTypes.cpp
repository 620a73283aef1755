#include "WorkerMetaTypes.h"

#include "AddInfo.h"
#include "AddItemRecord.h"
#include "ExtractInfo.h"
#include "OpenInfo.h"
#include "OpenItemRecord.h"
#include "SaveInfo.h"

#include <QMetaType>

void register_worker_meta_types()
{
    static const bool registered = [] {
        qRegisterMetaType<OpenInfo>();
        qRegisterMetaType<OpenItemRecord>();
        qRegisterMetaType<AddItemInfo>();
        qRegisterMetaType<AddInfo>();
        qRegisterMetaType<AddItemRecord>();
        qRegisterMetaType<ExtractItemInfo>();
        qRegisterMetaType<ExtractInfo>();
        qRegisterMetaType<SaveInfo>();
        return true;
    }();
    (void)registered;
}
