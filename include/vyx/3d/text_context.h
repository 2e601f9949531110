// The engine-side text context: the driver, font manager and font generator strings are computed
// with, and the size and colour of the strings computed next.
#ifndef VX3D_TEXT_CONTEXT_H
#define VX3D_TEXT_CONTEXT_H

#include <memory>
#include <string>

#include "vyx/3d/computed_string.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/ucstring.h"

namespace VX3D
{

class CFontGenerator;
class CFontManager;
class IDriver;

class CTextContext
{
public:
	CTextContext();
	~CTextContext();
	CTextContext(const CTextContext&) = delete;
	CTextContext& operator=(const CTextContext&) = delete;

	// Neither is owned.
	void init(IDriver* drv, CFontManager* fmg);
	// A generator over the two files in place of the previous one.
	void setFontGenerator(const std::string& fontFileName, const std::string& fontExFileName = "");
	CFontGenerator* getFontGenerator() const { return _FontGen.get(); }

	void setFontSize(VXMISC::uint32 size) { _FontSize = size; }
	VXMISC::uint32 getFontSize() const { return _FontSize; }
	void setColor(VXMISC::CRGBA color) { _Color = color; }
	VXMISC::CRGBA getColor() const { return _Color; }
	void setKeep800x600Ratio(bool keep) { _Keep800x600Ratio = keep; }
	bool getKeep800x600Ratio() const { return _Keep800x600Ratio; }

	// The quads of the text with the current settings; nothing before init and a generator.
	void computeString(const std::string& s, CComputedString& output);
	void computeString(const VXMISC::ucstring& s, CComputedString& output);

private:
	IDriver* _Driver = nullptr;
	CFontManager* _FontManager = nullptr;
	std::unique_ptr<CFontGenerator> _FontGen;
	VXMISC::uint32 _FontSize = 12;
	VXMISC::CRGBA _Color = VXMISC::CRGBA(0, 0, 0, 255);
	bool _Keep800x600Ratio = true;
};

} // namespace VX3D

#endif
