#include "vyx/misc/system_utils.h"

#include "vyx/misc/debug.h"
#include "win/clipboard.h"
#include "win/desktop.h"
#include "win/registry.h"

namespace VXMISC
{

namespace
{
void* MainWindow = nullptr;
std::string RegistryRoot;
// Registry values are read into a buffer of this size, as the settings have always been.
const size_t RegBufferSize = 1024;

// The text of a stored value: its bytes up to the first 0, never past its stored length.
bool readRegText(VXWIN::TRegRoot root, const std::string& key, const std::string& name, std::string& text)
{
	VXWIN::CRegValue v;
	if (!VXWIN::CRegistry::instance().queryValue(root, key, name, v) || v.Data.size() > RegBufferSize)
		return false;
	size_t n = 0;
	while (n < v.Data.size() && v.Data[n] != 0)
		++n;
	text.assign(reinterpret_cast<const char*>(v.Data.data()), n);
	return true;
}
} // namespace

bool CSystemUtils::initCom()
{
	return VXWIN::coInitialize();
}

bool CSystemUtils::releaseCom()
{
	VXWIN::coUninitialize();
	return true;
}

void CSystemUtils::setMainWindow(void* window)
{
	MainWindow = window;
}

bool CSystemUtils::putClipboardText(const ucstring& text)
{
	if (text.empty())
		return false;
	VXWIN::CClipboard& clip = VXWIN::CClipboard::instance();
	if (!clip.open())
		return false;
	std::vector<uint8> bytes;
	uint32 format;
	if (clip.isFormatAvailable(VXWIN::CfUnicodeText))
	{
		format = VXWIN::CfUnicodeText;
		bytes.resize((text.size() + 1) * sizeof(ucchar), 0);
		for (size_t i = 0; i < text.size(); ++i)
		{
			bytes[2 * i] = uint8(text[i] & 0xFF);
			bytes[2 * i + 1] = uint8(text[i] >> 8);
		}
	}
	else
	{
		format = VXWIN::CfText;
		std::string narrow = text.toString();
		bytes.assign(narrow.begin(), narrow.end());
		bytes.push_back(0);
	}
	clip.empty();
	bool ok = clip.setData(format, std::move(bytes));
	clip.close();
	return ok;
}

bool CSystemUtils::getClipboardText(ucstring& text)
{
	VXWIN::CClipboard& clip = VXWIN::CClipboard::instance();
	if (!clip.open())
		return false;
	std::vector<uint8> bytes;
	bool wide = clip.isFormatAvailable(VXWIN::CfUnicodeText);
	if (!clip.getData(wide ? VXWIN::CfUnicodeText : VXWIN::CfText, bytes))
	{
		clip.close();
		return false;
	}
	text.clear();
	// Up to the terminating 0, never past the data.
	if (wide)
	{
		for (size_t i = 0; i + 1 < bytes.size(); i += 2)
		{
			ucchar c = ucchar(readLE16(&bytes[i]));
			if (c == 0)
				break;
			text.push_back(c);
		}
	}
	else
	{
		for (uint8 b : bytes)
		{
			if (b == 0)
				break;
			text.push_back(ucchar(b));
		}
	}
	clip.close();
	return true;
}

bool CSystemUtils::unicodeSupported()
{
	// Every system this runs on has 16-bit text services; computed once as the interface says.
	static const bool supported = true;
	return supported;
}

bool CSystemUtils::isAzertyLayout()
{
	uint32 language = VXWIN::getKeyboardLayout() & 0xFFFF;
	return language == 0x040C || language == 0x080C;
}

bool CSystemUtils::screensaverConfigured()
{
	std::string text;
	return readRegText(VXWIN::HKeyCurrentUser, "Control Panel\\Desktop", "SCRNSAVE.EXE", text) && !text.empty();
}

bool CSystemUtils::setScreensaverActive(bool active)
{
	return VXWIN::setScreensaverActiveFlag(active);
}

std::string CSystemUtils::getRegistryRoot()
{
	return RegistryRoot;
}

void CSystemUtils::setRegistryRoot(const std::string& root)
{
	RegistryRoot = root;
}

std::string CSystemUtils::getRegKey(const std::string& entry)
{
	std::string text;
	if (!VXWIN::CRegistry::instance().keyExists(VXWIN::HKeyCurrentUser, RegistryRoot) ||
	    !readRegText(VXWIN::HKeyCurrentUser, RegistryRoot, entry, text))
	{
		vxwarning("Can't get the reg key '%s'", entry.c_str());
		return std::string();
	}
	return text;
}

bool CSystemUtils::setRegKey(const std::string& entry, const std::string& value)
{
	VXWIN::CRegistry& reg = VXWIN::CRegistry::instance();
	if (!reg.createKey(VXWIN::HKeyCurrentUser, RegistryRoot))
	{
		vxwarning("Can't set the reg key '%s' '%s'", entry.c_str(), value.c_str());
		return false;
	}
	return reg.setValue(VXWIN::HKeyCurrentUser, RegistryRoot, entry, VXWIN::CRegValue::fromString(value));
}

uint32 CSystemUtils::desktopColorDepth()
{
	return VXWIN::desktopBitsPerPixel();
}

std::string addCarriageReturns(const std::string& text)
{
	std::string r;
	r.reserve(text.size() + text.size() / 16);
	for (size_t i = 0; i < text.size(); ++i)
	{
		if (text[i] == '\n' && i > 0 && text[i - 1] != '\r')
			r += '\r';
		r += text[i];
	}
	return r;
}

std::string removeCarriageReturns(const std::string& text)
{
	std::string r;
	r.reserve(text.size());
	for (char c : text)
		if (c != '\r')
			r += c;
	return r;
}

} // namespace VXMISC
