#pragma once
// Every English text of the program's own user interface, read from the
// resource tables the generator made: the texts of every menu item (empty
// ones too), each dialog's caption (also when empty) and its controls'
// non-empty titles, every string-table text, in the generator's order, then
// the program's string table.
// The translation editor lists them.
#include <string>
#include <vector>

namespace Zeq::Ng {

class CResources
{
public:
    virtual ~CResources() = default;

    // True when resource tables are installed.
    bool Load();
    bool IsLoaded() const { return m_bLoaded; }
    const std::vector<std::string>& GetTexts() const { return m_texts; }

private:
    std::vector<std::string> m_texts;
    bool m_bLoaded = false;
};

} // namespace Zeq::Ng
