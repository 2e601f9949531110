/*
 * Looks up translated texts by label. load fills the main table from the file of the chosen
 * language and a second table from the fallback language, and loadFromFilename merges further
 * files into the main one. get searches the main table, then the fallback table, and otherwise
 * answers with a placeholder that shows the label. The tables, the selected code and the load
 * proxy are static, so the whole program shares one language.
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

const std::vector<std::string>& CI18N::getLanguageCodes()
{
	static const std::vector<std::string> codes = {"en", "fr", "de", "ru"};
	return codes;
}

// Runs parallel to getLanguageCodes: entry i here names code i there, so both lists must change
// together.
const std::vector<ucstring>& CI18N::getLanguageNames()
{
	static const std::vector<ucstring> names = {ucstring("English"), ucstring("French"), ucstring("German"),
	                                            ucstring("Russian")};
	return names;
}

void CI18N::load(const std::string& languageCode, const std::string& fallbackLanguageCode)
{
	// The first load keeps what loadFromFilename may have merged before it.
	static bool loadedBefore = false;
	// Since loadFileIntoMap does not replace entries, labels merged earlier win over the file on
	// the first load.
	if (loadedBefore)
		_MainTable.clear();
	loadedBefore = true;
	_SelectedLanguageCode = languageCode;
	(void)loadFileIntoMap(languageCode + ".uxt", _MainTable);
	_FallbackTable.clear();
	if (!fallbackLanguageCode.empty())
		(void)loadFileIntoMap(fallbackLanguageCode + ".uxt", _FallbackTable);
}

void CI18N::loadFromFilename(const std::string& fileName, bool reload)
{
	// Reading into a separate table means that a file with a parse error merges nothing.
	StrMapContainer table;
	if (!loadFileIntoMap(fileName, table))
		return;
	for (auto& entry : table)
	{
		auto it = _MainTable.find(entry.first);
		if (it == _MainTable.end())
			_MainTable.insert(entry);
		else
		{
			if (!reload)
				vxwarning("I18N: Error in %s, the label %s exist twice !", fileName.c_str(), entry.first.c_str());
			// The later file wins; reload merely silences the warning.
			it->second = entry.second;
		}
	}
}

ucstring CI18N::getCurrentLanguageName()
{
	return get("LanguageName");
}

const ucstring& CI18N::get(const std::string& label)
{
	static const ucstring emptyString;
	// One answer kept per label, never rewritten, so that a reference a caller holds stays
	// what it was when later labels are asked for.
	static std::map<std::string, ucstring> labelAnswers;
	static std::map<std::string, ucstring> notExist;
	static std::unordered_set<std::string> reported;

	if (labelsOnly)
	{
		auto answer = labelAnswers.find(label);
		if (answer == labelAnswers.end())
		{
			ucstring text;
			text.fromString(label);
			answer = labelAnswers.emplace(label, text).first;
		}
		return answer->second;
	}
	if (label.empty())
		return emptyString;
	auto it = _MainTable.find(label);
	if (it != _MainTable.end())
		return it->second;
	// The set keeps the warning to once per label, also after a change of language. A label found
	// in the fallback table is still reported.
	if (reported.insert(label).second)
		vxwarning("I18N: The string %s did not exist in language %s (display once)", label.c_str(),
		          _SelectedLanguageCode.c_str());
	auto fb = _FallbackTable.find(label);
	if (fb != _FallbackTable.end())
		return fb->second;
	// Nodes of a std::map do not move, so a returned reference survives later insertions.
	auto placeholder = notExist.find(label);
	if (placeholder == notExist.end())
	{
		ucstring text;
		text.fromString("<NotExist:" + label + ">");
		placeholder = notExist.emplace(label, text).first;
	}
	return placeholder->second;
}

bool CI18N::hasTranslation(const std::string& label)
{
	// Matches get, which outside labelsOnly answers an empty label with an empty text.
	if (label.empty())
		return true;
	return _MainTable.count(label) != 0 || _FallbackTable.count(label) != 0;
}

// Reads pairs of the form label [text] until the end. A false return leaves the pairs read so far
// in dest; an empty text adds none and still returns true.
bool CI18N::loadFileIntoMap(const std::string& fileName, StrMapContainer& dest)
{
	ucstring text;
	if (_LoadProxy != nullptr)
		_LoadProxy->loadStringFile(fileName, text);
	else
		readTextFile(fileName, text, false, true, false, LineEndingAsIs, true);
	// Comments go first, because the loop below expects just labels, marked strings and white
	// space.
	removeComments(text);

	std::string lastReadLabel = "nothing";
	ucstring::const_iterator first(text.begin()), last(text.end());
	while (first != last)
	{
		skipWhiteSpace(first, last);
		std::string label;
		if (!parseLabel(first, last, label))
		{
			vxwarning("I18N: Error reading label field in %s. Stop reading after %s.", fileName.c_str(),
			          lastReadLabel.c_str());
			return false;
		}
		lastReadLabel = label;
		skipWhiteSpace(first, last);
		ucstring entry;
		if (!parseMarkedString('[', ']', first, last, entry))
		{
			vxwarning("I18N: Error reading text for label %s in %s. Stop reading.", label.c_str(), fileName.c_str());
			return false;
		}
		// insert keeps the first text of a repeated label.
		if (!dest.insert(std::make_pair(label, entry)).second)
			vxwarning("I18N: Error in %s, the label %s exists twice !", fileName.c_str(), label.c_str());
		skipWhiteSpace(first, last);
	}
	if (dest.find("LanguageName") == dest.end())
		vxwarning("I18N: In file %s, missing LanguageName translation (should be first in file)", fileName.c_str());
	return true;
}

} // namespace VXMISC
