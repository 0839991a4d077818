#pragma once
// The embedded resource tables share one storage form: each table's Base64 payloads lie end to
// end in one read-only text blob that the assembler includes at build time, and a generated
// index gives each file's name with the offset and length of its payload in that blob. A table
// class copies the payloads into its `entries` map only when it is first asked for.

#include <cstddef>
#include <map>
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
    const char* begin;  // the blob
    const char* end;
};

// Generated from the asset files (tools/pack_table.py), one per table.
extern const TableView kTable_res480;
extern const TableView kTable_res1024;
extern const TableView kTable_res2048;
extern const TableView kTable_snds;
extern const TableView kTable_fonts;

// Inserts every (name, payload) of `view` in its source order; a name already present keeps its
// entry.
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

    static inline Self* pinstance = nullptr;
    std::map<std::string, std::string> entries;
};

}  // namespace restables
