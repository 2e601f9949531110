// The process-wide scheme bank of the value editors: particle schemes kept under names, grouped
// by the value type they make, and its .scb file.
#ifndef VX_MI_SCHEME_MANAGER_H
#define VX_MI_SCHEME_MANAGER_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vyx/misc/stream.h"

namespace VX3D
{
class CPSAttribMakerBase;
}

namespace VXMI
{

class CSchemeManager
{
public:
	struct CSchemeInfo
	{
		std::string Name;
		VX3D::CPSAttribMakerBase* Scheme = nullptr;
	};

	static CSchemeManager& getInstance();

	CSchemeManager() = default;
	~CSchemeManager();
	CSchemeManager(const CSchemeManager&) = delete;
	CSchemeManager& operator=(const CSchemeManager&) = delete;

	// The bank owns the scheme from now on.
	void insertScheme(const std::string& name, VX3D::CPSAttribMakerBase* scheme);
	// The schemes of that value type, in bank order (still the bank's).
	void getSchemes(const std::string& typeName, std::vector<CSchemeInfo>& dest) const;
	void remove(VX3D::CPSAttribMakerBase* scheme);
	void rename(VX3D::CPSAttribMakerBase* scheme, const std::string& newName);
	void swap(CSchemeManager& other)
	{
		_Schemes.swap(other._Schemes);
		std::swap(_Modified, other._Modified);
	}
	// Edited since the bank was read or last saved whole.
	bool isModified() const { return _Modified; }
	void setModified(bool modified) { _Modified = modified; }
	// "MNG_", "SCHM", version 1, the count, then each name and scheme; reading empties the bank
	// first and keeps the schemes read before a failure.
	void serial(VXMISC::IStream& f);
	// The value type a scheme makes; empty for none of the five.
	static std::string typeNameOf(const VX3D::CPSAttribMakerBase& scheme);
	// A copy of a scheme of one of the five value types (null for another), owned by the caller.
	static VX3D::CPSAttribMakerBase* cloneOf(const VX3D::CPSAttribMakerBase& scheme);

private:
	void clear();
	std::multimap<std::string, CSchemeInfo> _Schemes;
	bool _Modified = false;
};

} // namespace VXMI

#endif
