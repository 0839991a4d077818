/*
 * Fills one shared map from kTable_res2048 when getInstance() is first called; later calls skip
 * the copying.
 */
#include "resources/QVBaseRes2048.h"

#include "resources/QVBaseResTable.h"

QVBaseRes2048* QVBaseRes2048::pinstance = nullptr;

QVBaseRes2048* QVBaseRes2048::getInstance() {
    if (pinstance == nullptr) {
        pinstance = new QVBaseRes2048();
        pinstance->initInstance();
    }
    return pinstance;
}

void QVBaseRes2048::initInstance() {
    qvres::fillEntries(entries, qvres::kTable_res2048);
}
