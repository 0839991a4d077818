#pragma once
// The embedded resource tables share one storage form: each table's Base64 payloads lie end to
// end in one read-only text blob that the assembler includes at build time, and a generated
// index gives each file's name with the offset and length of its payload in that blob. A table
// class copies the payloads into its `entries` map only when it is first asked for.
//
// The browser build keeps each blob out of the program: it lies in a file of its own beside the
// page, which the installed blob loader reads when the table is first asked for.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace restables {

struct TableEntry {
    const char* name;
    std::size_t offset;
    std::size_t length;
};

struct TableView {
    const TableEntry* entries;
    std::size_t count;
    const char* begin;  // the blob, or nullptr when it is in `blobFile`
    const char* end;
    const char* blobFile;  // the blob's file name, for a blob kept out of the program
};

// Reads a blob kept out of the program by its file name; nullopt when it cannot.
using BlobLoader = std::function<std::optional<std::string>(const std::string& file)>;
void setBlobLoader(BlobLoader loader);

// Generated from the asset files (tools/pack_table.py), one per table.
extern const TableView kTable_res480;
extern const TableView kTable_res1024;
extern const TableView kTable_res2048;
extern const TableView kTable_snds;
extern const TableView kTable_fonts;

// Inserts every (name, payload) of `view` in its source order; a name already present keeps its
// entry. A blob kept in a file is read through the blob loader; without one, or when it cannot,
// the table stays empty (with one log line).
void fillEntries(std::map<std::string, std::string>& entries, const TableView& view);

// One embedded table as a process-wide object: built on the first call to getInstance() (the
// payloads are copied out of the program's read-only data then) and kept for the rest of the
// process. Each table is a named class over this, `Self` being that class.
template <class Self, const TableView& View>
class EmbeddedTable {
  public:
    static Self* getInstance() {
        if (pinstance == nullptr) {
            pinstance = new Self();
            pinstance->initInstance();
        }
        return pinstance;
    }
    void initInstance() { fillEntries(entries, View); }
    // Whether the table has a file of this name, from its index alone (the payloads are not
    // copied, nor a blob kept in a file read).
    static bool holds(const std::string& name) {
        for (std::size_t i = 0; i < View.count; ++i)
            if (name == View.entries[i].name) return true;
        return false;
    }

    static inline Self* pinstance = nullptr;
    std::map<std::string, std::string> entries;
};

}  // namespace restables
