// Zone bank elements (.kestzone: a zone's categories and cell mask) and the bank that loads a
// directory of them and selects them by category.
#ifndef VX_KEST_KEST_ZONE_BANK_H
#define VX_KEST_KEST_ZONE_BANK_H

#include <map>
#include <string>
#include <vector>

#include "vyx/misc/stream.h"

namespace VXKEST
{

class CKestZoneBankElement
{
public:
	// The first value given for a name stays.
	void addCategory(const std::string& name, const std::string& value);
	// Empty when the name is absent.
	std::string getCategory(const std::string& name) const;
	std::string getName() const { return getCategory("zone"); }
	std::string getSize() const { return getCategory("size"); }
	const std::map<std::string, std::string>& getCategories() const { return _CategoriesMap; }

	void setMask(const std::vector<bool>& mask, VXMISC::uint8 sizeX, VXMISC::uint8 sizeY);
	VXMISC::uint8 getSizeX() const { return _SizeX; }
	VXMISC::uint8 getSizeY() const { return _SizeY; }
	const std::vector<bool>& getMask() const { return _Mask; }

	// The sizes follow the "size" category after every serial.
	void serial(VXMISC::IStream& s);
	void convertSize();

	void clear();

private:
	std::map<std::string, std::string> _CategoriesMap;
	VXMISC::uint8 _SizeX = 0;
	VXMISC::uint8 _SizeY = 0;
	std::vector<bool> _Mask;
};

class CKestZoneBank
{
public:
	// Every .kestzone file of the directory, in the order the directory lists them; the first
	// that fails stops the load.
	bool loadDirectory(const std::string& path, std::string& errorText);
	// An element already in the bank under the same name stays.
	bool loadElementFile(const std::string& fileName, std::string& errorText);
	// Writes the element through a temporary file; false, the old file kept, when it cannot.
	static bool saveElementFile(CKestZoneBankElement& element, const std::string& fileName);
	// The fixed set of sample elements, each written to pathPrefix + its file name.
	void writeSampleBank(const std::string& pathPrefix);

	void listCategoryNames(std::vector<std::string>& names) const;
	void listCategoryValues(const std::string& name, std::vector<std::string>& values) const;
	const CKestZoneBankElement* findElement(const std::string& zoneName) const;
	void addElement(const CKestZoneBankElement& element);

	void resetSelection() { _Selection.clear(); }
	void selectWhere(const std::string& name, const std::string& value);
	void filterWhere(const std::string& name, const std::string& value);
	const std::vector<const CKestZoneBankElement*>& getSelection() const { return _Selection; }

	void clear();

private:
	std::map<std::string, CKestZoneBankElement> _ElementsMap;
	std::vector<const CKestZoneBankElement*> _Selection;
};

} // namespace VXKEST

#endif
