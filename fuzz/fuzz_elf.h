// A small 64-bit ELF image with a full and a dynamic symbol table, as a module's file holds
// them: the input of the symbol look-up of call stacks, for its tests and fuzz seeds.
#ifndef VYX_FUZZ_ELF_H
#define VYX_FUZZ_ELF_H

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace VYXFUZZ
{

struct CElfSymbol
{
	std::string Name;
	uint64_t Value = 0;
	uint64_t Size = 0;
	unsigned char Type = STT_FUNC;
};

// Header, then each table's symbols and names, then the section headers: null, .symtab,
// .strtab, .dynsym, .dynstr (an empty list gives an empty table).
inline std::string makeElfImage(const std::vector<CElfSymbol>& symbols, const std::vector<CElfSymbol>& dynamic)
{
	std::string image(sizeof(Elf64_Ehdr), '\0');
	auto append = [&image](const void* data, size_t size)
	{
		const uint64_t at = image.size();
		image.append(static_cast<const char*>(data), size);
		return at;
	};
	struct CTable
	{
		uint64_t SymOffset, SymSize, StrOffset, StrSize;
	};
	auto table = [&](const std::vector<CElfSymbol>& list)
	{
		std::string names(1, '\0');
		std::vector<Elf64_Sym> syms(1); // the null symbol
		for (const CElfSymbol& s : list)
		{
			Elf64_Sym sym;
			std::memset(&sym, 0, sizeof(sym));
			sym.st_name = uint32_t(names.size());
			sym.st_info = ELF64_ST_INFO(STB_GLOBAL, s.Type);
			sym.st_shndx = 1;
			sym.st_value = s.Value;
			sym.st_size = s.Size;
			syms.push_back(sym);
			names += s.Name;
			names += '\0';
		}
		CTable t;
		t.SymSize = syms.size() * sizeof(Elf64_Sym);
		t.SymOffset = append(syms.data(), t.SymSize);
		t.StrSize = names.size();
		t.StrOffset = append(names.data(), names.size());
		return t;
	};
	const CTable full = table(symbols), dyn = table(dynamic);
	while (image.size() % 8)
		image += '\0';

	Elf64_Shdr sections[5];
	std::memset(sections, 0, sizeof(sections));
	auto setTable = [&sections](int index, uint32_t type, const CTable& t)
	{
		sections[index].sh_type = type;
		sections[index].sh_offset = t.SymOffset;
		sections[index].sh_size = t.SymSize;
		sections[index].sh_link = uint32_t(index + 1);
		sections[index].sh_entsize = sizeof(Elf64_Sym);
		sections[index + 1].sh_type = SHT_STRTAB;
		sections[index + 1].sh_offset = t.StrOffset;
		sections[index + 1].sh_size = t.StrSize;
	};
	setTable(1, SHT_SYMTAB, full);
	setTable(3, SHT_DYNSYM, dyn);
	const uint64_t sectionOffset = append(sections, sizeof(sections));

	Elf64_Ehdr header;
	std::memset(&header, 0, sizeof(header));
	std::memcpy(header.e_ident, ELFMAG, SELFMAG);
	header.e_ident[EI_CLASS] = ELFCLASS64;
	header.e_ident[EI_DATA] = ELFDATA2LSB;
	header.e_ident[EI_VERSION] = EV_CURRENT;
	header.e_type = ET_DYN;
	header.e_machine = EM_X86_64;
	header.e_version = EV_CURRENT;
	header.e_ehsize = sizeof(Elf64_Ehdr);
	header.e_shoff = sectionOffset;
	header.e_shentsize = sizeof(Elf64_Shdr);
	header.e_shnum = 5;
	std::memcpy(&image[0], &header, sizeof(header));
	return image;
}

// The symbols of the seeds and tests: two functions, an object and one exported function.
inline std::string makeSampleElfImage()
{
	return makeElfImage(
	    {{"_ZN6VXMISC6hiddenEv", 0x1000, 0x40}, {"_Z4mainv", 0x1040, 0x20}, {"table", 0x1060, 0x100, STT_OBJECT}},
	    {{"exported_entry", 0x2000, 0x10}});
}

} // namespace VYXFUZZ

#endif
