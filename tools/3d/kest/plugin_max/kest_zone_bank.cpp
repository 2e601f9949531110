/*
 * Keeps zone elements, each a set of named categories with a cell mask, and finds them by
 * category. Elements come from single files or a whole directory and are stored under their name,
 * the first of a name being kept. A search starts with selectWhere(), which adds matches to the
 * selection, and is narrowed by filterWhere(). The selection and findElement() hand out pointers
 * into the bank, so these last only until clear().
 */
#include "kest_zone_bank.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "vyx/misc/file.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/o_xml.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VXKEST
{

// Element

void CKestZoneBankElement::addCategory(const std::string& name, const std::string& value)
{
	// emplace() leaves a value that is already there: to change a category, clear the element
	// first.
	_CategoriesMap.emplace(name, value);
}

std::string CKestZoneBankElement::getCategory(const std::string& name) const
{
	auto it = _CategoriesMap.find(name);
	return it == _CategoriesMap.end() ? std::string() : it->second;
}

void CKestZoneBankElement::setMask(const std::vector<bool>& mask, uint8 sizeX, uint8 sizeY)
{
	_Mask = mask;
	_SizeX = sizeX;
	_SizeY = sizeY;
}

// Splits the size text at the "x": "4x2" gives 4 and 2. Without an "x" the whole text is the first
// size and the second is 0.
void CKestZoneBankElement::convertSize()
{
	const std::string size = getSize();
	const std::string::size_type x = size.find('x');
	fromString(size.substr(0, x), _SizeX);
	if (x == std::string::npos)
		_SizeY = 0;
	else
		fromString(size.substr(x + 1), _SizeY);
}

void CKestZoneBankElement::serial(IStream& s)
{
	s.xmlPush("KESTZONE");
	s.serialVersion(1);
	s.serialCheckValue(std::string("KESTZONE"));
	s.xmlPush("CATEGORIES");
	s.serialCont(_CategoriesMap);
	s.xmlPop();
	s.xmlPush("MASK");
	s.serialCont(_Mask);
	s.xmlPop();
	s.xmlPop();
	// The mask is stored without its dimensions, so they are taken from the size text. This
	// happens on writing too, where it replaces the sizes given to setMask().
	convertSize();
}

void CKestZoneBankElement::clear()
{
	_CategoriesMap.clear();
	_Mask.clear();
	_SizeX = _SizeY = 0;
}

// Bank

bool CKestZoneBank::loadElementFile(const std::string& fileName, std::string& errorText)
{
	try
	{
		CIFile file;
		if (!file.open(fileName))
		{
			errorText = "Can't open file " + fileName;
			return false;
		}
		CIXml xml;
		xml.init(file);
		// A fresh element for each file, added only after serial() has returned: a file that
		// breaks off halfway leaves the bank as it was.
		CKestZoneBankElement element;
		element.serial(xml);
		addElement(element);
		return true;
	}
	catch (const Exception& e)
	{
		errorText = "Error while loading kestzone " + fileName + " : " + e.what();
		return false;
	}
}

bool CKestZoneBank::loadDirectory(const std::string& path, std::string& errorText)
{
	// Listed where it is: the process's current directory is not the bank's to change.
	namespace fs = std::filesystem;
	std::string dir = path;
	// Backslashes count as separators only on some platforms; forward slashes work on all of them.
	std::replace(dir.begin(), dir.end(), '\\', '/');
	std::error_code ec;
	fs::directory_iterator it(dir.empty() ? fs::path(".") : fs::path(dir), ec);
	if (ec)
	{
		errorText = "Can't list the directory " + path;
		return false;
	}
	std::vector<fs::path> files;
	for (; it != fs::directory_iterator(); it.increment(ec))
	{
		if (ec)
		{
			errorText = "Can't list the directory " + path;
			return false;
		}
		const std::string name = it->path().filename().string();
		const std::string suffix = ".kestzone";
		// The length is tested first because size() - suffix.size() would wrap round for a shorter
		// name. Case does not matter: "A.KESTZONE" is taken.
		if (name.size() >= suffix.size() && toLower(name.substr(name.size() - suffix.size())) == suffix &&
		    !it->is_directory(ec))
			files.push_back(it->path());
	}
	// Stops at the first file that fails, and the elements loaded before it stay in the bank. The
	// files come in the order the system lists them, which is unspecified, so with two of one name
	// either may be the one kept.
	for (const fs::path& file : files)
		if (!loadElementFile(file.string(), errorText))
			return false;
	return true;
}

// The element is not const because serial() also reads and resets the sizes. Each failure, thrown
// or not, comes back as a plain false without a reason.
bool CKestZoneBank::saveElementFile(CKestZoneBankElement& element, const std::string& fileName)
{
	try
	{
		COFile file;
		if (!file.open(fileName, false, false, true))
			return false;
		{
			COXml xml;
			if (!xml.init(&file, "1.0"))
				return false;
			element.serial(xml);
			xml.flush();
		}
		file.close();
		return true;
	}
	catch (const Exception&)
	{
		return false;
	}
}

void CKestZoneBank::addElement(const CKestZoneBankElement& element)
{
	_ElementsMap.emplace(element.getName(), element);
}

namespace
{

struct CSample
{
	const char* File;
	const char* Zone;
	const char* Size;
	const char* Material;
	std::vector<bool> Mask;
};

} // namespace

void CKestZoneBank::writeSampleBank(const std::string& pathPrefix)
{
	const std::vector<CSample> plain = {
	    {"Zone001.kestzone", "Zone001", "1x1", "titFleur", {1}},
	    {"Zone002.kestzone", "Zone002", "1x1", "titFleur", {1}},
	    {"Zone003.kestzone", "Zone003", "2x2", "titFleur", {1, 1, 0, 1}},
	    {"Zone004.kestzone", "Zone004", "2x2", "grozFleur", {0, 1, 1, 1}},
	    {"Zone005.kestzone", "Zone005", "1x1", "grozFleur", {1}},
	    {"Zone006.kestzone", "Zone006", "4x2", "grozFleur", {1, 1, 0, 0, 0, 1, 1, 0}},
	    {"Zone007.kestzone", "Zone007", "1x1", "grozFleur", {1}},
	    {"Zone008.kestzone", "Zone008", "2x2", "prairie", {1, 1, 1, 1}},
	    {"Zone009.kestzone", "Zone009", "2x2", "prairie", {1, 1, 1, 1}},
	    {"Zone010.kestzone", "Zone010", "1x1", "prairie", {1}},
	};
	CKestZoneBankElement element;
	uint32 written = 0;
	auto save = [&](const std::string& file)
	{
		addElement(element);
		saveElementFile(element, pathPrefix + file);
		// The one element is reused for each file; without this, addCategory() would keep the
		// values of the file before.
		element.clear();
		if (++written >= 6)
			clear();
	};
	for (const CSample& s : plain)
	{
		element.addCategory("zone", s.Zone);
		element.addCategory("size", s.Size);
		element.addCategory("material", s.Material);
		// The sizes can be 0 because serial() sets them from the "size" category when the element
		// is saved.
		element.setMask(s.Mask, 0, 0);
		save(s.File);
	}
	const char* types[3] = {"Flat", "CornerA", "CornerB"};
	for (const char* prefix : {"WT", "ZT"})
		for (uint32 i = 0; i < 9; ++i)
		{
			const std::string name = prefix + toString(i);
			element.addCategory("zone", name);
			element.addCategory("size", "1x1");
			element.addCategory("transname", std::string(prefix) == "WT" ? "grozFleur-prairie" : "titFleur-grozFleur");
			// Three numbers share each type: 0 to 2 are Flat, 3 to 5 CornerA and 6 to 8 CornerB.
			element.addCategory("transtype", types[i / 3]);
			element.addCategory("transnum", toString(i));
			element.setMask({true}, 0, 0);
			save(name + ".kestzone");
		}
}

// Appends to what the list already holds and skips names found there, so a caller wanting only
// this bank's names passes an empty list.
void CKestZoneBank::listCategoryNames(std::vector<std::string>& names) const
{
	for (const auto& e : _ElementsMap)
		for (const auto& c : e.second.getCategories())
			if (std::find(names.begin(), names.end(), c.first) == names.end())
				names.push_back(c.first);
}

void CKestZoneBank::listCategoryValues(const std::string& name, std::vector<std::string>& values) const
{
	for (const auto& e : _ElementsMap)
	{
		auto it = e.second.getCategories().find(name);
		if (it != e.second.getCategories().end() && std::find(values.begin(), values.end(), it->second) == values.end())
			values.push_back(it->second);
	}
}

const CKestZoneBankElement* CKestZoneBank::findElement(const std::string& zoneName) const
{
	auto it = _ElementsMap.find(zoneName);
	return it == _ElementsMap.end() ? nullptr : &it->second;
}

// Adds to the selection, so several calls select elements that match any of the pairs; one already
// selected is not added twice.
void CKestZoneBank::selectWhere(const std::string& name, const std::string& value)
{
	for (const auto& e : _ElementsMap)
	{
		auto it = e.second.getCategories().find(name);
		if (it != e.second.getCategories().end() && it->second == value &&
		    std::find(_Selection.begin(), _Selection.end(), &e.second) == _Selection.end())
			_Selection.push_back(&e.second);
	}
}

// Drops what does not match, including elements without the category. With the sample elements,
// selecting material "prairie" and then filtering by size "2x2" leaves Zone008 and Zone009 and
// drops Zone010.
void CKestZoneBank::filterWhere(const std::string& name, const std::string& value)
{
	std::erase_if(_Selection,
	              [&](const CKestZoneBankElement* e)
	              {
		              auto it = e->getCategories().find(name);
		              return it == e->getCategories().end() || it->second != value;
	              });
}

void CKestZoneBank::clear()
{
	_ElementsMap.clear();
	// Must go together with the elements, as the selection points into the map just emptied.
	_Selection.clear();
}

} // namespace VXKEST
