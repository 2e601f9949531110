// A file of HLS colour textures and of the named instances built from them.
#ifndef VX3D_HLS_TEXTURE_BANK_H
#define VX3D_HLS_TEXTURE_BANK_H

#include <string>
#include <vector>

#include "vyx/3d/hls_color_texture.h"

namespace VX3D
{

class CHLSTextureBank
{
public:
	// An instance: its lower-case name and deltas in the bank's data, and its colour texture.
	class CTextureInstance
	{
	public:
		uint32 DataIndex = 0;
		uint32 ColorTextureId = 0;

		void serial(VXMISC::IStream& f);
		const char* getName() const { return reinterpret_cast<const char*>(_DataPtr); }
		void buildColorVersion(VXMISC::CBitmap& out) const;

	private:
		friend class CHLSTextureBank;
		const uint8* _DataPtr = nullptr;
		const CHLSColorTexture* _ColorTexture = nullptr;
	};

	// A pointer to an instance, ordered by name (byte-wise, unsigned).
	struct CTextureInstanceHandle
	{
		const CTextureInstance* Texture = nullptr;
		bool operator<(const CTextureInstanceHandle& other) const;
	};

	void reset();
	uint32 addColorTexture(const CHLSColorTexture& colorTexture);
	void addTextureInstance(const std::string& name, uint32 colorTextureId, const std::vector<CHLSColorDelta>& cols);
	// Points the instances at their data; needed after each addition or read.
	void compilePtrs();
	void fillHandleArray(std::vector<CTextureInstanceHandle>& handles) const;

	// Reading refuses instances whose name, deltas or colour texture lie outside the data.
	void serial(VXMISC::IStream& f);

	const std::vector<CHLSColorTexture>& getColorTextures() const { return _ColorTextures; }
	const std::vector<uint8>& getTextureInstanceData() const { return _TextureInstanceData; }
	const std::vector<CTextureInstance>& getTextureInstances() const { return _TextureInstances; }

private:
	std::vector<CHLSColorTexture> _ColorTextures;
	std::vector<uint8> _TextureInstanceData;
	std::vector<CTextureInstance> _TextureInstances;

	void checkRead(const VXMISC::IStream& f) const;
};

} // namespace VX3D

#endif
