// The loaded HLS banks, and their instances found by texture name.
#ifndef VX3D_HLS_TEXTURE_MANAGER_H
#define VX3D_HLS_TEXTURE_MANAGER_H

#include <string>
#include <vector>

#include "vyx/3d/hls_texture_bank.h"

namespace VX3D
{

class CHLSTextureManager
{
public:
	CHLSTextureManager() = default;
	~CHLSTextureManager() { reset(); }
	CHLSTextureManager(const CHLSTextureManager&) = delete;
	CHLSTextureManager& operator=(const CHLSTextureManager&) = delete;

	// Forgets every instance and deletes every bank.
	void reset();
	// Takes ownership of the bank.
	void addBank(CHLSTextureBank* bank);
	// The id of an instance (the name is lowered), -1 when none; among equal names the last.
	VXMISC::sint32 findTexture(const std::string& name) const;
	// false for an id out of range.
	bool buildTexture(VXMISC::sint32 id, VXMISC::CBitmap& out) const;
	std::string getTextureName(uint32 i) const;
	uint32 getNumTextures() const { return uint32(_Instances.size()); }

private:
	std::vector<CHLSTextureBank*> _Banks;
	std::vector<CHLSTextureBank::CTextureInstanceHandle> _Instances;
};

} // namespace VX3D

#endif
