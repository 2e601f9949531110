// The tile bank utility: chooses a bank, records it and its land for the landscape tools, and
// builds the multi-material of its tiles.
#ifndef VX_TILESET_TOOL_H
#define VX_TILESET_TOOL_H

#include <string>

#include "host/sdk.h"
#include "vyx/3d/tile_bank.h"

constexpr Class_ID TILESET_TOOL_CLASS_ID(0x002301c0, 0x4c156b46);

class Tileset_tool : public UtilityObj
{
public:
	Tileset_tool();
	void BeginEditParams(Interface* ip, IUtil* iu) override;
	void EndEditParams(Interface* ip, IUtil* iu) override;
	void DeleteThis() override {}

	// Reads the bank; reports a file that cannot be opened or read in a box.
	void LoadBank(const std::string& file);
	// The land, 0 when out of the bank's; recorded in the registry.
	void SetLand(int land);
	void SetupUI();
	// The bank's multi-material on the selected nodes that can become landscape patch objects;
	// whether any got it.
	bool SetupMaterial();
	// The file choice of the rollup's button.
	void ChooseBank();

	IUtil* iu = nullptr;
	Interface* ip = nullptr;
	HWND hPanel = nullptr;
	std::string Path;
	VX3D::CTileBank Bank;
	int Land = 0;

private:
	char _FileName[256];
	bool _FileNameSet = false;
};
extern Tileset_tool theTileset_tool;

ClassDesc2* GetTileset_toolDesc();
INT_PTR Tileset_toolDlgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
std::string tilesetVersionLine();

#endif
