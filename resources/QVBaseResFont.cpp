/*
 * Creates the font table on demand: getInstance() stores the new object in pinstance, then fills
 * it through initInstance().
 */
#include "resources/QVBaseResFont.h"

#include "resources/QVBaseResTable.h"

QVBaseResFont* QVBaseResFont::pinstance = nullptr;

QVBaseResFont* QVBaseResFont::getInstance() {
    if (pinstance == nullptr) {
        pinstance = new QVBaseResFont();
        pinstance->initInstance();
    }
    return pinstance;
}

void QVBaseResFont::initInstance() {
    qvres::fillEntries(entries, qvres::kTable_fonts);
}
