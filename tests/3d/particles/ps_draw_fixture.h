// A particle system on the null driver with one located, for the renderers drawn through shared
// buffers, and the record helpers of a single renderer.
#ifndef VX3D_TEST_PS_DRAW_FIXTURE_H
#define VX3D_TEST_PS_DRAW_FIXTURE_H

#include <cstring>
#include <memory>
#include <vector>

#include "driver_null.h"
#include "ps_record_fixtures.h"

namespace VX3DTEST
{

class CPSDrawFixture : public CPSRecordFixture
{
protected:
	void SetUp() override
	{
		CPSRecordFixture::SetUp();
		// A failed ASSERT leaves SetUp at once; googletest then skips the test body but still runs
		// TearDown, which must therefore cope with a half-built fixture.
		ASSERT_TRUE(Drv.init(0, nullptr));
		ASSERT_TRUE(Drv.setDisplay(0, VX3D::CDisplayMode(64, 64, 32, true, false, 0, -1), true, true));
		PS.setDriver(&Drv);
		PS.setSysMat(&Identity);
		PS.setViewMatrix(CMatrix());
		Loc = new CPSLocated;
		PS.attach(Loc);
		Loc->resize(1024);
	}
	void TearDown() override
	{
		PS.setDriver(nullptr);
		PS.setSysMat(nullptr);
		// The class-wide buffers are left on no driver.
		Drv.release();
		CPSRecordFixture::TearDown();
	}
	// Particle k sits at x = k, so a position read back from a draw record tells which particle it
	// came from.
	void addParticles(uint32 n)
	{
		for (uint32 k = 0; k < n; ++k)
			Loc->newElement(CVector(float(k), 0, 0), CVector(0, 0, 0));
	}
	const std::vector<CDriverNull::CDrawRecord>& draws() const { return Drv.getDraws(); }
	// The offset is in bytes within a vertex: vertex 3 of 24-byte vertices with offset 12 is read
	// at byte 84. memcpy is used because the byte array promises no alignment for CVector.
	static CVector position(const CDriverNull::CDrawRecord& d, uint32 v, uint32 offset = 0)
	{
		CVector p;
		std::memcpy(&p, d.Vertices.data() + size_t(v) * d.VertexSize + offset, sizeof(CVector));
		return p;
	}
	static void expectNear(const CVector& a, const CVector& b, float tolerance = 1e-4f)
	{
		EXPECT_NEAR(a.x, b.x, tolerance);
		EXPECT_NEAR(a.y, b.y, tolerance);
		EXPECT_NEAR(a.z, b.z, tolerance);
	}

	template <class T> static std::vector<uint8> record(T& obj)
	{
		CMemStream s;
		obj.serial(s);
		return std::vector<uint8>(s.buffer(), s.buffer() + s.length());
	}
	static std::vector<uint8> bytes(const CMemStream& s)
	{
		return std::vector<uint8>(s.buffer(), s.buffer() + s.length());
	}
	// The stream is opened for reading and must be filled before serial is called, which then
	// loads obj from those bytes.
	template <class T> static void readInto(T& obj, const std::vector<uint8>& data)
	{
		CMemStream in(true);
		in.fillFrom(data.data(), uint32(data.size()));
		obj.serial(in);
	}
	CDriverNull Drv;
	CParticleSystem PS;
	CMatrix Identity;
	CPSLocated* Loc = nullptr;
};

} // namespace VX3DTEST

#endif
