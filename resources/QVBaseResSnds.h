#pragma once
// Embedded table of the sound effects and voice lines: file name -> Base64 payload, in byte order
// of the names.

#include <map>
#include <string>

class QVBaseResSnds {
  public:
    // Built on the first call (the payloads are copied out of the program's read-only data then)
    // and kept for the rest of the process.
    static QVBaseResSnds* getInstance();
    void initInstance();

    static QVBaseResSnds* pinstance;
    std::map<std::string, std::string> entries;
};
