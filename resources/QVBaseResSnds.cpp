/*
 * Loads the sound payloads once, on the first getInstance() call; a non-null pinstance makes later
 * calls return at once.
 */
#include "resources/QVBaseResSnds.h"

#include "resources/QVBaseResTable.h"

QVBaseResSnds* QVBaseResSnds::pinstance = nullptr;

QVBaseResSnds* QVBaseResSnds::getInstance() {
    if (pinstance == nullptr) {
        pinstance = new QVBaseResSnds();
        pinstance->initInstance();
    }
    return pinstance;
}

void QVBaseResSnds::initInstance() {
    qvres::fillEntries(entries, qvres::kTable_snds);
}
