/*
 * Looks up text by label in the main table, then the fallback table, and otherwise builds a
 * NotExist marker from the label.
 */
#include "vyx/misc/i18n.h"

#include <unordered_set>

#include "vyx/misc/debug.h"

namespace VXMISC
{

CI18N::StrMapContainer CI18N::_MainTable;
CI18N::StrMapContainer CI18N::_FallbackTable;
std::string CI18N::_SelectedLanguageCode;
ILoadProxy* CI18N::_LoadProxy = nullptr;
bool CI18N::labelsOnly = false;

const ucstring& CI18N::get(const std::string& label)
{
	static const ucstring emptyString;
	// This string and notExist are reused, so a reference returned from either changes with the
	// next call that fills it.
	static ucstring labelAnswer;
	static ucstring notExist;
	static std::unordered_set<std::string> reported;

	if (labelsOnly)
	{
		labelAnswer.fromString(label);
		return labelAnswer;
	}
	if (label.empty())
		return emptyString;
	auto it = _MainTable.find(label);
	if (it != _MainTable.end())
		return it->second;
	// insert() yields true just the first time, so a label is warned about once, even if the
	// fallback table then supplies it.
	if (reported.insert(label).second)
		vxwarning("I18N: The string %s did not exist in language %s (display once)", label.c_str(), _SelectedLanguageCode.c_str());
	auto fb = _FallbackTable.find(label);
	if (fb != _FallbackTable.end())
		return fb->second;
	notExist.fromString("<NotExist:" + label + ">");
	return notExist;
}

bool CI18N::hasTranslation(const std::string& label)
{
	if (label.empty())
		return true;
	return _MainTable.count(label) != 0 || _FallbackTable.count(label) != 0;
}

} // namespace VXMISC
