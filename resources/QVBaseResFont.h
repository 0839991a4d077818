#pragma once
// Embedded table of the fonts: file name -> Base64 payload, in byte order of the names.

#include <map>
#include <string>

class QVBaseResFont {
  public:
    // Built on the first call (the payloads are copied out of the program's read-only data then)
    // and kept for the rest of the process.
    static QVBaseResFont* getInstance();
    void initInstance();

    static QVBaseResFont* pinstance;
    std::map<std::string, std::string> entries;
};
