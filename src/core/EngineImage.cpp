/*
 * Locates a named needed-library string inside an ELF image that is still plain bytes, and reads
 * the same kind of entry from the running binary. FindNeededLibrary fills one DynamicTable in
 * stages: program headers and dynamic entries first, then the needed names, and only after a match
 * the symbol-version and symbol names, which tell whether other strings begin within the matched
 * bytes. Offsets into the image go through Image, whose Contains has to accept a range before At
 * is used. LinkedJuceLibrary instead walks a dynamic section the dynamic linker has already
 * mapped.
 */
#include "EngineImage.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace EngineImage
{
namespace
{
// An image of the other byte order is refused, because its headers are copied into native structs
// without swapping.
constexpr unsigned char hostByteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
constexpr char juceLibraryPrefix[] = "libvelmar_juce";

/** Bounds-checked reads from the image; nothing in it is trusted to be in range. */
class Image
{
public:
    Image (const void* data, size_t s) : bytes (static_cast<const unsigned char*> (data)), size (s) {}

    // Subtracting only after offset <= size has passed keeps offset plus length from wrapping.
    // With size 100, offset 96 and length 8, the test 8 <= 4 fails, and a huge length fails the
    // same way instead of overflowing to a small end.
    bool Contains (uint64_t offset, uint64_t length) const
    {
        return bytes != nullptr && offset <= size && length <= size - offset;
    }

    template <typename T>
    bool Read (uint64_t offset, T& out) const
    {
        if (! Contains (offset, sizeof (T)))
            return false;

        // Copied rather than cast, since an offset taken from the image need not be aligned for T.
        std::memcpy (&out, bytes + offset, sizeof (T));
        return true;
    }

    // Unchecked: the caller must have had the range accepted by Contains first.
    const unsigned char* At (uint64_t offset) const { return bytes + offset; }

private:
    const unsigned char* bytes;
    size_t size;
};

/** The parts of the dynamic section that name strings of its string table. */
struct DynamicTable
{
    std::vector<Elf64_Phdr> loads;
    uint64_t strtab = 0, strsz = 0;
    uint64_t verneed = 0, verneedNum = 0, verdef = 0, verdefNum = 0;
    std::vector<uint64_t> needed;       // string offsets
    std::vector<uint64_t> otherNames;   // string offsets of every other name
    // Tells a table at address 0 from one that was never named.
    bool hasStrtab = false;
};

// Turns an address in the loaded library into an offset in its file. Only p_filesz bytes count,
// since the rest of a segment is zero fill with no bytes in the file. A segment with p_vaddr
// 0x2000, p_offset 0x1000 and p_filesz 0x500 maps 0x2100 to 0x1100, while 0x2500 is refused.
bool FileOffset (const DynamicTable& table, uint64_t address, uint64_t& offset)
{
    for (const auto& load : table.loads)
        if (address >= load.p_vaddr && address - load.p_vaddr < load.p_filesz)
        {
            offset = load.p_offset + (address - load.p_vaddr);
            return true;
        }

    return false;
}

// Succeeds only on reaching DT_NULL with a string table seen; a section that runs out without that
// end mark is refused. The collected addresses and string offsets are still unchecked, so the
// caller has to translate and bound them.
bool ReadDynamicTable (const Image& image, DynamicTable& table, Elf64_Ehdr& header)
{
    if (! image.Read (0, header) || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != hostByteOrder
        || header.e_type != ET_DYN || header.e_phentsize != sizeof (Elf64_Phdr))
        return false;

    Elf64_Phdr dynamic {};
    bool hasDynamic = false;

    for (uint64_t i = 0; i < header.e_phnum; ++i)
    {
        Elf64_Phdr segment {};

        if (! image.Read (header.e_phoff + i * sizeof (Elf64_Phdr), segment))
            return false;

        if (segment.p_type == PT_LOAD)
            table.loads.push_back (segment);
        else if (segment.p_type == PT_DYNAMIC)
            dynamic = segment, hasDynamic = true;
    }

    if (! hasDynamic || ! image.Contains (dynamic.p_offset, dynamic.p_filesz))
        return false;

    for (uint64_t i = 0; i < dynamic.p_filesz / sizeof (Elf64_Dyn); ++i)
    {
        Elf64_Dyn entry {};
        // Cannot fail: Contains accepted the whole section, and the count is rounded down to whole
        // entries.
        image.Read (dynamic.p_offset + i * sizeof (Elf64_Dyn), entry);

        switch (entry.d_tag)
        {
            case DT_NULL:          return table.hasStrtab;
            case DT_STRTAB:        table.strtab = entry.d_un.d_ptr; table.hasStrtab = true; break;
            case DT_STRSZ:         table.strsz = entry.d_un.d_val; break;
            case DT_NEEDED:        table.needed.push_back (entry.d_un.d_val); break;
            case DT_VERNEED:       table.verneed = entry.d_un.d_ptr; break;
            case DT_VERNEEDNUM:    table.verneedNum = entry.d_un.d_val; break;
            case DT_VERDEF:        table.verdef = entry.d_un.d_ptr; break;
            case DT_VERDEFNUM:     table.verdefNum = entry.d_un.d_val; break;
            // The values of these tags are string offsets too, kept for the overlap test in
            // FindNeededLibrary.
            case DT_SONAME: case DT_RPATH: case DT_RUNPATH: case DT_AUXILIARY: case DT_FILTER:
            case DT_CONFIG: case DT_DEPAUDIT: case DT_AUDIT:
                table.otherNames.push_back (entry.d_un.d_val);
                break;
            default: break;
        }
    }

    return false;
}

// The names the symbol-version tables use; false when a table lies outside the image.
bool CollectVersionNames (const Image& image, DynamicTable& table)
{
    uint64_t at = 0;

    // Links are relative to the record that holds them: a record at 0x400 with vn_aux 16 has its
    // first auxiliary at 0x410, and vn_next 32 puts the next record at 0x420. A link of 0 ends a
    // chain early; otherwise the count does, so the walk is bounded.
    if (table.verneedNum > 0 && FileOffset (table, table.verneed, at))
        for (uint64_t i = 0; i < table.verneedNum; ++i)
        {
            Elf64_Verneed need {};

            if (! image.Read (at, need))
                return false;

            table.otherNames.push_back (need.vn_file);

            for (uint64_t aux = at + need.vn_aux, j = 0; j < need.vn_cnt; ++j)
            {
                Elf64_Vernaux version {};

                if (! image.Read (aux, version))
                    return false;

                table.otherNames.push_back (version.vna_name);

                if (version.vna_next == 0)
                    break;

                aux += version.vna_next;
            }

            if (need.vn_next == 0)
                break;

            at += need.vn_next;
        }

    // Definitions are chained the same way, but their names sit only in the auxiliary records.
    if (table.verdefNum > 0 && FileOffset (table, table.verdef, at))
        for (uint64_t i = 0; i < table.verdefNum; ++i)
        {
            Elf64_Verdef definition {};

            if (! image.Read (at, definition))
                return false;

            for (uint64_t aux = at + definition.vd_aux, j = 0; j < definition.vd_cnt; ++j)
            {
                Elf64_Verdaux name {};

                if (! image.Read (aux, name))
                    return false;

                table.otherNames.push_back (name.vda_name);

                if (name.vda_next == 0)
                    break;

                aux += name.vda_next;
            }

            if (definition.vd_next == 0)
                break;

            at += definition.vd_next;
        }

    return true;
}

// The names of the dynamic symbols, found through the section headers when the image has them.
bool CollectSymbolNames (const Image& image, const Elf64_Ehdr& header, DynamicTable& table)
{
    // Loading a library does not need section headers, so an image without them passes with no
    // symbol names collected.
    if (header.e_shoff == 0 || header.e_shnum == 0)
        return true;

    if (header.e_shentsize != sizeof (Elf64_Shdr))
        return false;

    for (uint64_t i = 0; i < header.e_shnum; ++i)
    {
        Elf64_Shdr section {};

        if (! image.Read (header.e_shoff + i * sizeof (Elf64_Shdr), section))
            return false;

        if (section.sh_type != SHT_DYNSYM)
            continue;

        if (! image.Contains (section.sh_offset, section.sh_size))
            return false;

        for (uint64_t at = section.sh_offset; at + sizeof (Elf64_Sym) <= section.sh_offset + section.sh_size;
             at += sizeof (Elf64_Sym))
        {
            Elf64_Sym symbol {};
            image.Read (at, symbol);
            table.otherNames.push_back (symbol.st_name);
        }
    }

    return true;
}
}

Lookup FindNeededLibrary (const void* data, size_t size, const std::string& name, TextRange& where)
{
    const Image image (data, size);
    DynamicTable table;
    Elf64_Ehdr header {};
    uint64_t strings = 0;

    if (! ReadDynamicTable (image, table, header) || ! FileOffset (table, table.strtab, strings)
        || ! image.Contains (strings, table.strsz))
        return Lookup::unreadable;

    bool found = false;
    uint64_t nameOffset = 0;

    for (const auto offset : table.needed)
    {
        if (offset >= table.strsz)
            return Lookup::unreadable;

        const auto* text = image.At (strings + offset);
        // The search stops at the table's end, so a name without a terminating zero is refused
        // rather than read past the table.
        const auto* end = static_cast<const unsigned char*> (std::memchr (text, 0, table.strsz - offset));

        if (end == nullptr)
            return Lookup::unreadable;

        // Comparing lengths first keeps liba.so from matching an entry liba.so.1.
        if ((size_t) (end - text) == name.size() && std::memcmp (text, name.data(), name.size()) == 0)
        {
            found = true;
            nameOffset = offset;
        }
        else
        {
            table.otherNames.push_back (offset);
        }
    }

    // Leaving here keeps an image that does not need the library from being refused over its
    // version or section tables.
    if (! found)
        return Lookup::absent;

    // With nameOffset 100 and a 20-byte name, the loop below refuses strings starting at 101 to
    // 120. One starting at exactly 100 passes: a version record naming the same library file may
    // share the string, and then both change together.
    if (! CollectVersionNames (image, table) || ! CollectSymbolNames (image, header, table))
        return Lookup::unreadable;

    // A linker may store a name as the tail of a longer one; a name that starts inside ours would
    // change with it.
    for (const auto offset : table.otherNames)
        if (offset > nameOffset && offset <= nameOffset + name.size())
            return Lookup::unreadable;

    where = { (size_t) (strings + nameOffset), name.size() };
    return Lookup::found;
}

std::string LinkedJuceLibrary (const void* code)
{
    Dl_info info {};
    link_map* object = nullptr;

    if (dladdr1 (code, &info, reinterpret_cast<void**> (&object), RTLD_DL_LINKMAP) == 0 || object == nullptr
        || object->l_ld == nullptr)
        return {};

    uintptr_t strtab = 0;
    // Offsets are collected first, because the string table's address may come after the needed
    // entries.
    std::vector<uintptr_t> needed;

    for (const auto* entry = object->l_ld; entry->d_tag != DT_NULL; ++entry)
        if (entry->d_tag == DT_STRTAB)
            strtab = entry->d_un.d_ptr;
        else if (entry->d_tag == DT_NEEDED)
            needed.push_back (entry->d_un.d_val);

    // The dynamic linker relocates the table's address in place where the section is writable,
    // and leaves it relative to the load address where it is not.
    if (strtab < object->l_addr)
        strtab += object->l_addr;

    if (strtab == 0)
        return {};

    for (const auto offset : needed)
    {
        const auto* text = reinterpret_cast<const char*> (strtab + offset);

        // The -1 leaves out the terminating zero, so 14 characters are compared and whatever
        // follows them may differ.
        if (std::strncmp (text, juceLibraryPrefix, sizeof (juceLibraryPrefix) - 1) == 0)
            return text;
    }

    return {};
}
}
