// Localised texts by label.
#ifndef VX_I18N_H
#define VX_I18N_H

#include <map>
#include <set>
#include <string>

#include "vyx/misc/ucstring.h"

namespace VXMISC
{

// Supplies the whole text of a string file in place of the file reader.
class ILoadProxy
{
public:
	virtual ~ILoadProxy() {}
	virtual void loadStringFile(const std::string& fileName, ucstring& text) = 0;
};

class CI18N
{
public:
	typedef std::map<std::string, ucstring> StrMapContainer;

	// The text of a label in the current language; never fails: a label missing everywhere
	// gives "<NotExist:label>" (and one warning per label for the process).
	static const ucstring& get(const std::string& label);
	static bool hasTranslation(const std::string& label);
	static std::string getCurrentLanguageCode() { return _SelectedLanguageCode; }

	// Null removes the proxy; the proxy is not owned.
	static void setLoadProxy(ILoadProxy* proxy) { _LoadProxy = proxy; }
	static ILoadProxy* getLoadProxy() { return _LoadProxy; }

	// When true, get answers every label with the label itself.
	static bool labelsOnly;

protected:
	static StrMapContainer _MainTable;
	static StrMapContainer _FallbackTable;
	static std::string _SelectedLanguageCode;
	static ILoadProxy* _LoadProxy;
};

} // namespace VXMISC

#endif
