#include "resources/EmbeddedTable.h"

namespace restables {

void fillEntries(std::map<std::string, std::string>& entries, const TableView& view) {
    const auto blobSize = static_cast<std::size_t>(view.end - view.begin);
    for (std::size_t i = 0; i < view.count; ++i) {
        const TableEntry& e = view.entries[i];
        // The index and the blob are generated together; a mismatch would read past the blob.
        if (e.offset > blobSize || e.length > blobSize - e.offset) continue;
        entries.try_emplace(e.name, view.begin + e.offset, e.length);
    }
}

}  // namespace restables
