/*
 * Copies a table's payloads out of its blob into a name-to-payload map, taking the blob from
 * memory or through the installed loader.
 */
#include "resources/EmbeddedTable.h"

#include "engine/core/Log.h"

namespace restables {

namespace {
BlobLoader& blobLoader() {
    // Built on first use, so a loader can be set even during another file's static initialization.
    static BlobLoader loader;
    return loader;
}
}  // namespace

void setBlobLoader(BlobLoader loader) {
    blobLoader() = std::move(loader);
}

void fillEntries(std::map<std::string, std::string>& entries, const TableView& view) {
    // Lives outside the branch because begin and end point into it until the loop ends.
    std::optional<std::string> file;
    const char* begin = view.begin;
    const char* end = view.end;
    if (!begin && view.blobFile) {
        if (blobLoader()) file = blobLoader()(view.blobFile);
        if (!file) {
            engine::log("resources: the table %s cannot be read", view.blobFile);
            return;
        }
        begin = file->data();
        end = begin + file->size();
    }
    if (!begin) return;
    const auto blobSize = static_cast<std::size_t>(end - begin);
    for (std::size_t i = 0; i < view.count; ++i) {
        // Testing the offset first keeps the subtraction from wrapping: in a 100-byte blob, offset
        // 90 with length 20 is skipped, since 20 > 10.
        const TableEntry& e = view.entries[i];
        // The index and the blob are generated together; a mismatch would read past the blob.
        if (e.offset > blobSize || e.length > blobSize - e.offset) continue;
        entries.try_emplace(e.name, begin + e.offset, e.length);
    }
}

}  // namespace restables
