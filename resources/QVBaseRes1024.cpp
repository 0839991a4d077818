/*
 * Builds the res1024 picture table on the first getInstance() call and returns that same object
 * from then on.
 */
#include "resources/QVBaseRes1024.h"

#include "resources/QVBaseResTable.h"

QVBaseRes1024* QVBaseRes1024::pinstance = nullptr;

QVBaseRes1024* QVBaseRes1024::getInstance() {
    if (pinstance == nullptr) {
        pinstance = new QVBaseRes1024();
        pinstance->initInstance();
    }
    return pinstance;
}

void QVBaseRes1024::initInstance() {
    qvres::fillEntries(entries, qvres::kTable_res1024);
}
