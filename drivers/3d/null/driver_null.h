// The null 3D driver: it draws nothing. It keeps the books of the driver base and reads back
// the base's frame image, which only clears and copies write.
#ifndef VX3D_DRIVER_NULL_H
#define VX3D_DRIVER_NULL_H

#include "driver_base.h"

namespace VX3D
{

class CDriverNull : public CDriverBase
{
public:
	CDriverNull();
	~CDriverNull() override;

	bool getBuffer(VXMISC::CBitmap& bitmap) override;
	void getZBuffer(std::vector<float>& zbuffer) override;
	void getBufferPart(VXMISC::CBitmap& bitmap, VXMISC::CIntRect& rect) override;
	void readDepthBufferRect(std::vector<float>& depths, VXMISC::CIntRect& rect) override;
	bool fillBuffer(VXMISC::CBitmap& bitmap) override;
	const char* getVideocardName() override { return "Null driver"; }
};

} // namespace VX3D

#endif
