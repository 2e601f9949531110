// Localised texts by label.
#ifndef VX_I18N_H
#define VX_I18N_H

#include <map>
#include <set>
#include <string>
#include <vector>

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
	// The text of "LanguageName".
	static ucstring getCurrentLanguageName();

	// The languages offered: codes "en", "fr", "de", "ru" and their display names.
	static const std::vector<ucstring>& getLanguageNames();
	static const std::vector<std::string>& getLanguageCodes();

	// Loads <code>.uxt as the selected language and <fallbackCode>.uxt (when not empty) as the
	// fall-back for labels the first lacks.
	static void load(const std::string& languageCode, const std::string& fallbackLanguageCode = "");
	// Merges a string file into the selected language's table; its texts replace older ones.
	static void loadFromFilename(const std::string& fileName, bool reload);

	// Null removes the proxy; the proxy is not owned.
	static void setLoadProxy(ILoadProxy* proxy) { _LoadProxy = proxy; }
	static ILoadProxy* getLoadProxy() { return _LoadProxy; }

	// When true, get answers every label with the label itself.
	static bool labelsOnly;

	// Reads a string file (labels and bracketed texts) into a table; false when the parsing
	// stopped at an error (the entries read before it stay). The text comes from the load proxy
	// when one is installed, else from the file found through the search paths.
	static bool loadFileIntoMap(const std::string& fileName, StrMapContainer& dest);

	// Text scanning. A position and the end of the text; no operation reads past the end.
	static void removeComments(ucstring& text);
	static void skipWhiteSpace(ucstring::const_iterator& it, const ucstring::const_iterator& last,
	                           ucstring* comments = nullptr, bool newLineIsWhite = true);
	static bool parseLabel(ucstring::const_iterator& it, const ucstring::const_iterator& last, std::string& label);
	// A text between two marks with backslash escapes; false, with a warning, when malformed.
	static bool parseMarkedString(ucchar openMark, ucchar closeMark, ucstring::const_iterator& it,
	                              const ucstring::const_iterator& last, ucstring& result, bool allowNewLine = true);
	static ucstring makeMarkedString(ucchar openMark, ucchar closeMark, const ucstring& text);
	static bool matchToken(const char* token, ucstring::const_iterator& it, const ucstring::const_iterator& last);
	static void skipLine(ucstring::const_iterator& it, const ucstring::const_iterator& last, uint32& lineCounter);

	// 64-bit text hashes and their 16 hexadecimal digits (low half first).
	static uint64 makeHash(const ucstring& text);
	static std::string hashToString(uint64 hash);
	static void hashToUcString(uint64 hash, ucstring& result);
	static uint64 stringToHash(const std::string& text);

	// Text files.
	enum TLineEnding
	{
		LineEndingAsIs = 0,
		LineEndingLF = 1,
		LineEndingCRLF = 2
	};

	// What one read shares with the files it includes.
	struct CPreprocessState
	{
		std::set<std::string> Defines;
		std::vector<bool> IfStack;
		uint32 IncludeDepth = 0;
	};

	static void readTextFile(const std::string& fileName, ucstring& result, bool forceUtf8 = false,
	                         bool fileLookup = true, bool preprocess = false, TLineEnding lineEndType = LineEndingAsIs,
	                         bool warnIfMissing = true);
	static void readTextBuffer(const uint8* buffer, uint32 size, ucstring& result, bool forceUtf8 = false);
	// Writes a byte-order mark, then UTF-8 or UTF-16 little-endian.
	static void writeTextFile(const std::string& fileName, const ucstring& text, bool utf8 = true);

protected:
	static void _readTextFile(const std::string& fileName, ucstring& result, bool forceUtf8, bool fileLookup,
	                          bool preprocess, TLineEnding lineEndType, bool warnIfMissing, CPreprocessState& state);

	static StrMapContainer _MainTable;
	static StrMapContainer _FallbackTable;
	static std::string _SelectedLanguageCode;
	static ILoadProxy* _LoadProxy;
};

} // namespace VXMISC

#endif
