/*
 * Turns an address in the running process into a module path and, where possible, a function name
 * and start. findAddress asks the loader which module covers the address, then maps that module's
 * file and passes the load-relative address to findImageSymbol, which walks the ELF64 section
 * headers and symbol tables. Whatever is still empty afterwards is filled from dladdr. Offsets
 * taken from the file are checked against the image size before they are followed.
 */
#include "win/debug_help.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace VXWIN
{

namespace
{

// True when [offset, offset + length) lies inside an image of size bytes.
bool inside(size_t size, uint64_t offset, uint64_t length)
{
	// Subtracting avoids the wraparound that offset + length could suffer. With size 100, offset
	// 96 and length 8, only 4 bytes remain, so the result is false.
	return offset <= size && length <= size - offset;
}

template <class T> bool readAt(const uint8_t* image, size_t size, uint64_t offset, T& out)
{
	if (!inside(size, offset, sizeof(T)))
		return false;
	// Copying avoids a misaligned access, since a file offset need not suit the alignment of T.
	std::memcpy(&out, image + offset, sizeof(T));
	return true;
}

// Searches one symbol table section; its string table is the section it links to.
bool searchTable(const uint8_t* image, size_t size, const Elf64_Shdr& table, const Elf64_Ehdr& header,
                 uint32_t sectionCount, uint64_t address, CSymbolMatch& match)
{
	if (table.sh_entsize != sizeof(Elf64_Sym) || !inside(size, table.sh_offset, table.sh_size) ||
	    table.sh_link >= sectionCount)
		return false;
	Elf64_Shdr strings;
	if (!readAt(image, size, header.e_shoff + uint64_t(table.sh_link) * sizeof(Elf64_Shdr), strings) ||
	    !inside(size, strings.sh_offset, strings.sh_size))
		return false;
	const char* names = reinterpret_cast<const char*>(image + strings.sh_offset);
	const uint64_t count = table.sh_size / sizeof(Elf64_Sym);
	for (uint64_t i = 0; i < count; ++i)
	{
		Elf64_Sym sym;
		std::memcpy(&sym, image + table.sh_offset + i * sizeof(Elf64_Sym), sizeof(sym));
		const unsigned type = ELF64_ST_TYPE(sym.st_info);
		// Undefined symbols have no code in this module, and a symbol of size zero covers no
		// address.
		if ((type != STT_FUNC && type != STT_GNU_IFUNC) || sym.st_shndx == SHN_UNDEF || sym.st_size == 0)
			continue;
		// The end is exclusive: a symbol at 0x1000 of size 0x20 matches 0x101f but not 0x1020.
		if (address < sym.st_value || address - sym.st_value >= sym.st_size)
			continue;
		if (sym.st_name >= strings.sh_size)
			continue;
		const size_t room = size_t(strings.sh_size - sym.st_name);
		const size_t length = strnlen(names + sym.st_name, room);
		if (length == 0 || length == room) // empty, or not ended inside its table
			continue;
		match.Name.assign(names + sym.st_name, length);
		match.Start = sym.st_value;
		return true;
	}
	return false;
}

struct CModuleSearch
{
	uintptr_t Address;
	bool Found = false;
	std::string Path;
	uintptr_t Base = 0;
};

// Callback for dl_iterate_phdr, where a nonzero return ends the walk. The base it stores is the
// load bias, which converts between runtime addresses and those in the file.
int findModule(dl_phdr_info* info, size_t, void* data)
{
	CModuleSearch& search = *static_cast<CModuleSearch*>(data);
	for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
	{
		const ElfW(Phdr)& ph = info->dlpi_phdr[i];
		if (ph.p_type != PT_LOAD)
			continue;
		const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
		if (search.Address >= start && search.Address - start < ph.p_memsz)
		{
			search.Found = true;
			search.Base = info->dlpi_addr;
			search.Path = info->dlpi_name ? info->dlpi_name : "";
			return 1;
		}
	}
	return 0;
}

// The executable's own path (its module has no name in the loader's list).
std::string executablePath()
{
	char buffer[PATH_MAX];
	// readlink adds no terminator, so the string is built from the returned length.
	ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
	return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// Maps the module file read-only and looks the address up in its tables.
bool symbolFromFile(const std::string& path, uint64_t address, CSymbolMatch& match)
{
	if (path.empty())
		return false;
	// Never blocks on something that is not a plain file.
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
	if (fd < 0)
		return false;
	struct stat st;
	bool found = false;
	if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
	{
		const size_t size = size_t(st.st_size);
		void* image = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
		if (image != MAP_FAILED)
		{
			found = findImageSymbol(static_cast<const uint8_t*>(image), size, address, match);
			munmap(image, size);
		}
	}
	close(fd);
	return found;
}

} // namespace

bool findImageSymbol(const uint8_t* image, size_t size, uint64_t address, CSymbolMatch& match)
{
	Elf64_Ehdr header;
	if (image == nullptr || !readAt(image, size, 0, header))
		return false;
	if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
	    header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr))
		return false;
	uint32_t sectionCount = header.e_shnum;
	if (sectionCount == 0 && header.e_shoff != 0)
	{
		// Many sections: the count is kept in the first section header.
		Elf64_Shdr first;
		if (!readAt(image, size, header.e_shoff, first) || first.sh_size > UINT32_MAX)
			return false;
		sectionCount = uint32_t(first.sh_size);
	}
	// A 32-bit count times the header size cannot overflow 64 bits. This check covers the whole
	// header table, so the loop below copies entries without checking each one.
	if (sectionCount == 0 || !inside(size, header.e_shoff, uint64_t(sectionCount) * sizeof(Elf64_Shdr)))
		return false;
	// The full symbol table goes first because it also lists local functions; the dynamic one
	// usually survives stripping.
	for (uint32_t type : {uint32_t(SHT_SYMTAB), uint32_t(SHT_DYNSYM)})
		for (uint32_t i = 0; i < sectionCount; ++i)
		{
			Elf64_Shdr section;
			std::memcpy(&section, image + header.e_shoff + uint64_t(i) * sizeof(Elf64_Shdr), sizeof(section));
			if (section.sh_type == type && searchTable(image, size, section, header, sectionCount, address, match))
				return true;
		}
	return false;
}

bool findAddress(uintptr_t address, CAddressInfo& info)
{
	// Clears results from an earlier call, so a failed lookup leaves no stale fields.
	info = CAddressInfo();
	CModuleSearch search;
	search.Address = address;
	dl_iterate_phdr(findModule, &search);
	if (search.Found)
	{
		info.ModulePath = search.Path.empty() ? executablePath() : search.Path;
		CSymbolMatch match;
		// With base 0x5000, address 0x6010 is looked up as 0x1010; a symbol starting at 0x1000 is
		// then reported at 0x6000.
		if (symbolFromFile(info.ModulePath, address - search.Base, match))
		{
			info.Symbol = match.Name;
			info.SymbolStart = uintptr_t(match.Start) + search.Base;
		}
	}
	// The dynamic linker knows the exported symbols, and modules that left no readable file.
	Dl_info dl;
	if ((info.ModulePath.empty() || info.Symbol.empty()) && dladdr(reinterpret_cast<void*>(address), &dl) != 0)
	{
		if (info.ModulePath.empty() && dl.dli_fname)
			info.ModulePath = dl.dli_fname;
		if (info.Symbol.empty() && dl.dli_sname)
		{
			info.Symbol = dl.dli_sname;
			info.SymbolStart = uintptr_t(dl.dli_saddr);
		}
	}
	// A known module is enough for success, so callers must expect an empty Symbol.
	return !info.ModulePath.empty();
}

} // namespace VXWIN
