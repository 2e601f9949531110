// The driver's shape bank as the public layer shows it.
#ifndef VX3D_SHAPE_BANK_USER_H
#define VX3D_SHAPE_BANK_USER_H

#include <vector>

#include "vyx/3d/shape_bank.h"
#include "vyx/3d/u_shape_bank.h"

namespace VX3D
{

// Implements the UShapeBank interface on top of a CShapeBank held as a member: the calls with
// inline bodies pass their arguments straight through to it, while cache removal, the preloads and
// the shape lookup are defined out of line.
class CDriverUser;

class CShapeBankUser : public UShapeBank
{
public:
	CShapeBankUser() = default;
	~CShapeBankUser() override = default;

	void addShapeCache(const std::string& cacheName) override { _ShapeBank.addShapeCache(cacheName); }
	bool removeShapeCache(const std::string& cacheName) override;
	void reset() override { _ShapeBank.reset(); }
	void setShapeCacheSize(const std::string& cacheName, VXMISC::sint32 maxSize) override
	{
		_ShapeBank.setShapeCacheSize(cacheName, maxSize);
	}
	void linkShapeToShapeCache(const std::string& shapeName, const std::string& cacheName) override
	{
		_ShapeBank.linkShapeToShapeCache(shapeName, cacheName);
	}
	// Default arguments follow the static type of the call, not the override that runs, so a call
	// through UShapeBank takes the defaults declared there; keep both declarations in step.
	void preLoadShapesFromDirectory(const std::string& cacheName, const std::string& path, const std::string& wildCard,
	                                bool recurse = false, VXMISC::IProgressCallback* progress = nullptr,
	                                bool flushTextures = false) override;
	void preLoadShapesFromBNP(const std::string& cacheName, const std::string& bigFileName, const std::string& wildCard,
	                          VXMISC::IProgressCallback* progress = nullptr, bool flushTextures = false) override;
	UShape getShape(const std::string& shapeName) override;
	void buildCpuGeometryForShape(const std::string& shapeName) override
	{
		_ShapeBank.buildCpuGeometryForShape(shapeName);
	}

	// The file list handed to the bank's preload; empty lists load nothing.
	void preloadList(const std::string& cacheName, const std::vector<std::string>& files, const std::string& wildCard,
	                 VXMISC::IProgressCallback* progress, bool flushTextures);

	// Held by value, so it lives exactly as long as this object and the forwarding calls need no
	// null test.
	CShapeBank _ShapeBank;
	// Null until assigned from outside; the defaulted destructor does not delete it, so it is not
	// owned here.
	CDriverUser* _DriverUser = nullptr;
};

} // namespace VX3D

#endif
