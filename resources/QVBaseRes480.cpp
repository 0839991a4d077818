/*
 * Delays copying the res480 pictures until getInstance() first runs, then keeps the filled object
 * in pinstance for later callers.
 */
#include "resources/QVBaseRes480.h"

#include "resources/QVBaseResTable.h"

QVBaseRes480* QVBaseRes480::pinstance = nullptr;

QVBaseRes480* QVBaseRes480::getInstance() {
    if (pinstance == nullptr) {
        pinstance = new QVBaseRes480();
        pinstance->initInstance();
    }
    return pinstance;
}

void QVBaseRes480::initInstance() {
    qvres::fillEntries(entries, qvres::kTable_res480);
}
