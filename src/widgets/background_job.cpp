#include "widgets/background_job.h"

namespace kestrune {

QThreadPool& background_pool() {
    // Never deleted: QThreadPool's destructor would wait for every job still running.
    static QThreadPool* const pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(64);
        return created;
    }();
    return *pool;
}

}  // namespace kestrune
