// The null driver through its class: start-up, buffer residency, textures, materials,
// programs, draw checks, state, frame buffer, queries and scripted window input.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>

#include "driver_null.h"
#include "test_displayer.h"
#include "test_support.h"
#include "vyx/3d/index_buffer.h"
#include "vyx/3d/texture_cube.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/event_listener.h"
#include "vyx/misc/string_common.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// A driver started as the quick-start layer starts one; it is released at the end.
class NullDriver : public ::testing::Test
{
protected:
	// The order is init, display, activate. An ASSERT that fails here keeps the test body from
	// running on a half-started driver.
	void SetUp() override
	{
		ASSERT_TRUE(drv.init(0, nullptr));
		// Display handle 0 means no window. The 800 x 600 size and the final -1 are read back by
		// the display test, and the frame buffer test counts on the size.
		ASSERT_TRUE(drv.setDisplay(0, CDisplayMode(800, 600, 32, true, false, 0, -1), true, true));
		ASSERT_TRUE(drv.activate());
	}
	void TearDown() override
	{
		// Releasing before the count is compared lets assertions raised by the release itself fail
		// the test too.
		EXPECT_TRUE(drv.release());
		EXPECT_EQ(asserts.count(), expectedAsserts) << VXTEST::lastAssertExpression();
	}

	// Four positions (x = vertex number) and indices as given.
	void makeMesh(const std::vector<uint32>& indices,
	              CVertexBuffer::TPreferredMemory memory = CVertexBuffer::RAMPreferred,
	              CIndexBuffer::TFormat format = CIndexBuffer::Indices16)
	{
		// Setting the format, even to the same value, takes the buffer out of its driver. A test
		// can therefore call makeMesh again in a loop and write to local memory each time.
		vb.setVertexFormat(CVertexBuffer::PositionFlag);
		vb.setPreferredMemory(memory, false);
		vb.setNumVertices(4);
		{
			// The accessor holds the lock, so the block ends it before the buffer is used further.
			CVertexBufferReadWrite vba;
			vb.lock(vba);
			for (uint i = 0; i < 4; ++i)
				vba.setVertexCoord(i, float(i), 0, 0);
		}
		ib.setFormat(format);
		ib.setNumIndexes(uint32(indices.size()));
		for (size_t i = 0; i < indices.size(); ++i)
			setIndex(uint32(i), indices[i]);
	}

	// Writes one index through the raw pointer in the buffer's own width; with 16-bit indices a
	// value above 65535 would lose its upper bits. No check is made against the vertex count, so
	// tests can plant an index that points past the vertices. Each call takes its own lock and so
	// counts as a separate write.
	void setIndex(uint32 n, uint32 value)
	{
		CIndexBufferReadWrite iba;
		ib.lock(iba);
		if (ib.getFormat() == CIndexBuffer::Indices16)
			static_cast<uint16*>(iba.getPtr())[n] = uint16(value);
		else
			static_cast<uint32*>(iba.getPtr())[n] = value;
	}

	// First member, so last destroyed: it still counts while the driver and the resources below go
	// away.
	VXTEST::CAssertCounter asserts;
	// Stays 0 unless a test provokes assertions on purpose; such a test adds the number it caused,
	// or TearDown fails.
	VXMISC::uint32 expectedAsserts = 0;
	// Declared before the buffers and the material, so these are destroyed while the driver still
	// exists.
	CDriverNull drv;
	CVertexBuffer vb;
	CIndexBuffer ib;
	CMaterial mat;
};

// Raw RGBA pixels; shared under the name when one is given.
CSmartPtr<CTextureMem> memTexture(const std::string& shareName, uint32 width, uint32 height)
{
	// Four bytes per pixel, and the trailing () below zeroes them: an 8 x 4 texture takes 128
	// bytes.
	uint32 size = width * height * 4;
	CTextureMem* t = new CTextureMem(new uint8[size](), size, true, false, width, height, CBitmap::RGBA);
	// An empty name leaves the texture unshared, which the tests of partial uploads use.
	t->setShareName(shareName);
	return t;
}

// Checks and counts the draws but keeps none of them, as a real driver.
class CCheckingNullDriver : public CDriverNull
{
public:
	CCheckingNullDriver() { _KeepDraws = false; }
};

// Reads x of vertex 0 under a read lock. With makeMesh's data that is 0, so a test that wants to
// recognise the content writes another value first. On a buffer resident outside RAM the lock
// raises an assertion, which the residency test counts.
float firstX(const CVertexBuffer& vb)
{
	CVertexBufferRead vba;
	vb.lock(vba);
	return static_cast<const float*>(vba.getVertexCoordPointer(0))[0];
}

} // namespace

TEST(NullDriverStart, EachStartUpSlotCanBeMadeToFail)
{
	// Each round makes one slot fail and leaves the other two working: 0 is init, 1 setDisplay, 2
	// activate.
	for (int failing = 0; failing < 3; ++failing)
	{
		CDriverNull drv;
		drv.Results.Init = failing != 0;
		drv.Results.SetDisplay = failing != 1;
		drv.Results.Activate = failing != 2;
		EXPECT_EQ(drv.init(0, nullptr), failing != 0);
		// The steps do not depend on each other here: after a failed init the display is still
		// accepted and the driver still becomes active.
		EXPECT_EQ(drv.setDisplay(0x1234, CDisplayMode(800, 600, 32), true, true), failing != 1);
		EXPECT_EQ(drv.activate(), failing != 2);
		EXPECT_EQ(drv.isActive(), failing != 2);
		uint32 w = 0, h = 0;
		drv.getWindowSize(w, h);
		// A refused setDisplay stores nothing, so both the size and the handle stay 0.
		EXPECT_EQ(w, failing == 1 ? 0u : 800u) << failing;
		EXPECT_EQ(drv.getDisplay(), failing == 1 ? 0u : 0x1234u);
		drv.release();
	}
}

TEST_F(NullDriver, WindowlessDisplayAndItsFixedAnswers)
{
	CDisplayMode mode;
	ASSERT_TRUE(drv.getCurrentScreenMode(mode));
	EXPECT_EQ(mode.Width, 800);
	EXPECT_EQ(mode.Height, 600);
	EXPECT_EQ(mode.Depth, 32);
	EXPECT_EQ(mode.AntiAlias, -1);
	std::vector<CDisplayMode> modes;
	EXPECT_TRUE(drv.getModes(modes));
	EXPECT_FALSE(modes.empty());
	TWindowProc proc = drv.getWindowProcedure();
	ASSERT_NE(proc, nullptr);
	EXPECT_EQ(proc(0, 16, 0, 0), 0);
	// The emitter the engine asks for and the one tests script are the same object, so scripted
	// input reaches the server.
	EXPECT_EQ(drv.getEventEmitter(), &drv.getEmitter());
}

TEST_F(NullDriver, WarningsNameTheDriver)
{
	VXTEST::CRecordingDisplayer warnings;
	VXMISC::initDebugLogs();
	VXMISC::WarningLog->addDisplayer(&warnings);
	// Lights are numbered 0 to 7, so 8 is the first number past the end.
	drv.enableLight(8, true);
	// The displayer is a local, so it has to leave the global log before the test returns.
	VXMISC::WarningLog->removeDisplayer(&warnings);
	EXPECT_EQ(warnings.texts(), (std::vector<std::string>{"Null driver: light 8 past the 8 lights\n"}));
}

TEST_F(NullDriver, BuffersMoveIntoOneRecordWhereTheirKindAsks)
{
	struct Case
	{
		CVertexBuffer::TPreferredMemory Memory;
		CVertexBuffer::TLocation Location;
	};
	// Both volatile kinds end in AGP memory and static data in VRAM; only RAMPreferred gives a
	// buffer that can still be read once it is resident.
	const Case cases[] = {
	    {CVertexBuffer::RAMPreferred, CVertexBuffer::RAMResident},
	    {CVertexBuffer::AGPPreferred, CVertexBuffer::AGPResident},
	    {CVertexBuffer::StaticPreferred, CVertexBuffer::VRAMResident},
	    {CVertexBuffer::RAMVolatile, CVertexBuffer::AGPResident},
	    {CVertexBuffer::AGPVolatile, CVertexBuffer::AGPResident},
	};
	for (const Case& c : cases)
	{
		makeMesh({0, 1, 2}, c.Memory);
		ASSERT_TRUE(drv.activeVertexBuffer(vb));
		ASSERT_TRUE(drv.activeIndexBuffer(ib));
		EXPECT_EQ(vb.getLocation(), c.Location) << c.Memory;
		// Still one record in the later rounds: makeMesh dropped the previous one instead of
		// leaving it beside the new one.
		EXPECT_EQ(drv.vertexBufferRecordCount(), 1u);
		EXPECT_EQ(drv.indexBufferRecordCount(), 1u);
		CVBDrvInfosBase* record = drv.recordOf(vb);
		ASSERT_NE(record, nullptr);
		// Activating again keeps the record.
		ASSERT_TRUE(drv.activeVertexBuffer(vb));
		EXPECT_EQ(drv.recordOf(vb), record);
		if (c.Location == CVertexBuffer::RAMResident)
			EXPECT_EQ(firstX(vb), 0.f);
		else
		{
			// The forbidden read is counted locally to show that it asserts. The fixture's counter
			// sees the same assertions, so they are added to expectedAsserts below. At least one
			// is required, not exactly one, because the number per lock is not what is tested.
			VXTEST::CAssertCounter readLocks;
			firstX(vb);
			EXPECT_GE(readLocks.count(), 1u);
			EXPECT_EQ(VXTEST::lastAssertExpression(), "_Location == RAMResident");
			expectedAsserts += readLocks.count();
		}
	}
	// A new format drops the record; the next activation makes a new one.
	vb.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag);
	EXPECT_EQ(drv.vertexBufferRecordCount(), 0u);
	vb.setNumVertices(4);
	ASSERT_TRUE(drv.activeVertexBuffer(vb));
	EXPECT_EQ(drv.vertexBufferRecordCount(), 1u);
}

TEST_F(NullDriver, ResourcesOfAnotherDriverMoveToThisOne)
{
	// Never initialised or given a display; creating records does not need either.
	CDriverNull other;
	makeMesh({0, 1, 2});
	{
		CVertexBufferReadWrite vba;
		vb.lock(vba);
		// makeMesh leaves 0 here, which an emptied buffer would also show. With 3 the later read
		// proves that the content survived the move.
		vba.setVertexCoord(0, 3, 0, 0);
	}
	CSmartPtr<CTextureMem> tex = memTexture("moss", 2, 2);
	mat.initUnlit();
	mat.setTexture(0, tex);
	ASSERT_TRUE(other.activeVertexBuffer(vb));
	ASSERT_TRUE(other.setupMaterial(mat));
	// The same buffer and material go to the second driver without being released from the first,
	// so the move itself must clear the first driver's records, its texture share included.
	ASSERT_TRUE(drv.activeVertexBuffer(vb));
	ASSERT_TRUE(drv.setupMaterial(mat));
	EXPECT_NE(drv.recordOf(vb), nullptr);
	EXPECT_EQ(other.recordOf(vb), nullptr);
	EXPECT_EQ(other.vertexBufferRecordCount(), 0u);
	EXPECT_EQ(firstX(vb), 3.f);
	EXPECT_NE(drv.recordOf(mat), nullptr);
	EXPECT_EQ(other.materialRecordCount(), 0u);
	EXPECT_NE(drv.recordOf(*tex), nullptr);
	EXPECT_EQ(other.textureShareCount(), 0u);
	EXPECT_EQ(other.textureRecordCount(), 0u);
	// This driver is a local and dies before the fixture's buffers, so by now nothing may still be
	// recorded in it.
	other.release();
}

TEST_F(NullDriver, LostDeviceRefillsOnlyTheBuffersThatKeptTheirMemory)
{
	makeMesh({0, 1, 2});
	CVertexBuffer kept;
	kept.setVertexFormat(CVertexBuffer::PositionFlag);
	// The second argument asks the buffer to keep its local copy, while makeMesh passes false.
	// That difference alone decides which buffer can be refilled.
	kept.setPreferredMemory(CVertexBuffer::RAMPreferred, true);
	kept.setNumVertices(1);
	{
		CVertexBufferReadWrite vba;
		kept.lock(vba);
		vba.setVertexCoord(0, 7, 0, 0);
	}
	vb.setNumVertices(2);
	{
		CVertexBufferReadWrite vba;
		vb.lock(vba);
		vba.setVertexCoord(0, 5, 0, 0);
	}
	ASSERT_TRUE(drv.activeVertexBuffer(kept));
	ASSERT_TRUE(drv.activeVertexBuffer(vb));
	EXPECT_EQ(drv.getResetCounter(), 0u);

	drv.loseDevice();
	EXPECT_EQ(drv.getResetCounter(), 1u);
	// The 5 written above is gone and reads as 0, since no local copy was left to refill it from.
	EXPECT_EQ(firstX(vb), 0.f);
	float x = 0;
	// Reads the driver's own memory instead of the buffer's local copy. The format holds positions
	// only, so the first four bytes are x of vertex 0.
	std::memcpy(&x, drv.recordOf(kept)->Memory.data(), 4);
	EXPECT_EQ(x, 7.f);
	drv.setResetCounter(40);
	EXPECT_EQ(drv.getResetCounter(), 40u);
}

TEST_F(NullDriver, ANewMemoryPreferenceKeepsTheContentOfAResidentBuffer)
{
	for (bool keep : {true, false})
	{
		makeMesh({0, 1, 2});
		ASSERT_TRUE(drv.activeVertexBuffer(vb));
		ASSERT_TRUE(vb.isResident());
		// A new preference takes the buffer out of the driver, and the data must come back with it
		// whether or not a local copy is to be kept from now on.
		vb.setPreferredMemory(CVertexBuffer::StaticPreferred, keep);
		EXPECT_FALSE(vb.isResident());
		CVertexBufferRead vba;
		vb.lock(vba);
		const float* p = static_cast<const float*>(vba.getVertexCoordPointer(3));
		ASSERT_NE(p, nullptr);
		// makeMesh stores the vertex number as x, so vertex 3 has to read 3 in both rounds.
		EXPECT_EQ(p[0], 3.f) << keep;
	}
}

TEST_F(NullDriver, DrawsAreCheckedAgainstTheActiveBuffers)
{
	// Six indices and four vertices: room for two indexed triangles or three indexed lines, but
	// only one raw triangle or one raw quad.
	makeMesh({0, 1, 2, 2, 3, 0});
	mat.initUnlit();
	ASSERT_TRUE(drv.activeVertexBuffer(vb));
	ASSERT_TRUE(drv.activeIndexBuffer(ib));
	struct Case
	{
		CDriverNull::TDrawKind Kind;
		uint32 First, Count;
		bool Ok;
	};
	// For indexed triangles First counts indices and Count triangles: 3, 1 uses indices 3 to 5,
	// while 1, 2 would end at index 6, one too far. The huge pair tests overflow: 0x55555556 * 3
	// wraps to 2 in 32 bits, and adding 0xFFFFFFFF wraps to 1, which would look valid, so the
	// check has to use wider arithmetic. Raw draws are held against the vertices: points 1, 4
	// would need a fifth vertex.
	const Case cases[] = {
	    {CDriverNull::DrawTriangles, 0, 2, true},       {CDriverNull::DrawTriangles, 3, 1, true},
	    {CDriverNull::DrawTriangles, 1, 2, false},      {CDriverNull::DrawTriangles, 0xFFFFFFFF, 0x55555556, false},
	    {CDriverNull::DrawLines, 0, 3, true},           {CDriverNull::DrawLines, 2, 3, false},
	    {CDriverNull::DrawSimpleTriangles, 0, 2, true}, {CDriverNull::DrawSimpleTriangles, 0, 3, false},
	    {CDriverNull::DrawRawPoints, 0, 4, true},       {CDriverNull::DrawRawPoints, 1, 4, false},
	    {CDriverNull::DrawRawTriangles, 1, 1, true},    {CDriverNull::DrawRawTriangles, 0, 2, false},
	    {CDriverNull::DrawRawQuads, 0, 1, true},        {CDriverNull::DrawRawQuads, 1, 1, false},
	};
	uint32 errors = 0;
	for (const Case& c : cases)
	{
		size_t draws = drv.getDraws().size();
		bool ok = false;
		switch (c.Kind)
		{
			case CDriverNull::DrawLines:
				ok = drv.renderLines(mat, c.First, c.Count);
				break;
			case CDriverNull::DrawTriangles:
				ok = drv.renderTriangles(mat, c.First, c.Count);
				break;
			case CDriverNull::DrawSimpleTriangles:
				ok = drv.renderSimpleTriangles(c.First, c.Count);
				break;
			case CDriverNull::DrawRawPoints:
				ok = drv.renderRawPoints(mat, c.First, c.Count);
				break;
			case CDriverNull::DrawRawTriangles:
				ok = drv.renderRawTriangles(mat, c.First, c.Count);
				break;
			default:
				ok = drv.renderRawQuads(mat, c.First, c.Count);
				break;
		}
		EXPECT_EQ(ok, c.Ok) << CDriverNull::DrawKindNames[c.Kind] << " " << c.First << " " << c.Count;
		// A refused draw leaves no record and raises the error count by exactly one.
		EXPECT_EQ(drv.getDraws().size(), draws + (c.Ok ? 1 : 0));
		errors += c.Ok ? 0 : 1;
		EXPECT_EQ(drv.getRangeErrors(), errors);
	}
	const CPrimitiveProfile& p = drv.getPrimitiveCounts();
	// Only accepted draws count: 2 and 1 from renderTriangles, 2 from renderSimpleTriangles and 1
	// from renderRawTriangles, 6 in all.
	EXPECT_EQ(p.NTriangles, 2u + 1 + 2 + 1);
	EXPECT_EQ(p.NLines, 3u);
	EXPECT_EQ(p.NPoints, 4u);
	EXPECT_EQ(p.NQuads, 1u);
	// The accepted draw 3, 1, whose copied indices are entries 3 to 5 of the buffer.
	const CDriverNull::CDrawRecord& second = drv.getDraws()[1];
	EXPECT_EQ(second.Indices, (std::vector<uint32>{2, 3, 0}));
	EXPECT_EQ(second.VertexBuffer, &vb);
	// The record copies the whole vertex buffer, 4 vertices of 12 bytes, although this triangle
	// uses only three of them.
	EXPECT_EQ(second.Vertices.size(), 4u * 12);
	EXPECT_EQ(drv.getCallLog().back(), "rangeError renderRawQuads 1 1");
	// The profile is the frame's: a swap starts the next frame's from zero.
	drv.swapBuffers();
	CPrimitiveProfile in, out;
	drv.profileRenderedPrimitives(in, out);
	EXPECT_EQ(in.NPoints + in.NLines + in.NTriangles + in.NQuads + in.NTriangleStrips, 0u);
	EXPECT_EQ(out.NTriangles, 0u);
}

TEST_F(NullDriver, AnIndexPastTheVerticesIsARangeError)
{
	// Vertices are 0 to 3, so 4 is the first index that is too large. The index range itself fits;
	// only the value is wrong.
	makeMesh({0, 1, 4});
	mat.initUnlit();
	ASSERT_TRUE(drv.activeVertexBuffer(vb));
	ASSERT_TRUE(drv.activeIndexBuffer(ib));
	EXPECT_FALSE(drv.renderTriangles(mat, 0, 1));
	EXPECT_EQ(drv.getRangeErrors(), 1u);
	EXPECT_TRUE(drv.getDraws().empty());
	// Without an index buffer, or once the vertex buffer left for local memory, nothing draws.
	CDriverNull other;
	CMaterial m;
	// A count of 0 is no excuse: with no active buffers even an empty draw is refused.
	EXPECT_FALSE(other.renderTriangles(m, 0, 0));
	EXPECT_FALSE(other.renderSimpleTriangles(0, 0));
	// The format does not change, yet setting it takes the buffer out of the driver and so ends
	// its use for drawing.
	vb.setVertexFormat(CVertexBuffer::PositionFlag);
	EXPECT_FALSE(drv.renderRawPoints(mat, 0, 0));
	other.release();
}

// A driver that keeps no draws looks only at the drawn range, and again after each write: the
// same answers as the driver that copies each index.
TEST_F(NullDriver, ADriverKeepingNoDrawsChecksTheDrawnIndicesAsOneThatKeepsThem)
{
	struct Step
	{
		uint32 First, Count;
		bool Ok;
		sint32 Rewrite = -1; // Index 1 set to this before the draw.
	};
	// The third triangle holds index 9 with only four vertices, so every draw that includes it
	// fails while the first two pass. Writing 5 to index 1 spoils the first triangle but not the
	// second, which still draws; writing 1 back repairs it. A check result remembered from before
	// a write would give the wrong answer at these steps.
	const Step steps[] = {{0, 2, true},     {0, 3, false}, {6, 1, false}, {3, 1, true},    {0, 2, true},
	                      {0, 1, false, 5}, {3, 1, true},  {0, 2, false}, {0, 2, true, 1}, {0, 3, false}};
	for (CIndexBuffer::TFormat format : {CIndexBuffer::Indices16, CIndexBuffer::Indices32})
	{
		CDriverNull keeping;
		CCheckingNullDriver checking;
		for (CDriverNull* d : {static_cast<CDriverNull*>(&keeping), static_cast<CDriverNull*>(&checking)})
		{
			// Both drivers use the fixture's buffers in turn, so the mesh is rebuilt first to give
			// each the same start.
			makeMesh({0, 1, 2, 2, 3, 0, 0, 1, 9}, CVertexBuffer::RAMPreferred, format);
			mat.initUnlit();
			ASSERT_TRUE(d->activeVertexBuffer(vb));
			ASSERT_TRUE(d->activeIndexBuffer(ib));
			for (const Step& s : steps)
			{
				if (s.Rewrite >= 0)
					setIndex(1, uint32(s.Rewrite));
				EXPECT_EQ(d->renderTriangles(mat, s.First, s.Count), s.Ok)
				    << (d == &keeping ? "keeping " : "checking ") << format << " " << s.First << " " << s.Count;
			}
			// Five of the ten steps succeed. Both drivers count the same errors and triangles;
			// only the kept records differ.
			EXPECT_EQ(d->getDraws().size(), d == &keeping ? 5u : 0u);
			EXPECT_EQ(d->getRangeErrors(), 5u);
			EXPECT_EQ(d->getPrimitiveCounts().NTriangles, 2u + 1 + 2 + 1 + 2);
		}
		// Released inside the loop, while the shared buffers they hold records of are still alive.
		keeping.release();
		checking.release();
	}
}

// The index scan a draw's check uses finds what the plain walk finds: ranges of every length
// about the register sizes, at odd starts, the largest index anywhere in them, and indices with
// the top bit set (a signed comparison would order them first).
TEST(NullDriverIndexScan, FindsTheLargestIndexAsThePlainWalk)
{
	// A fixed seed makes a failure repeatable.
	std::mt19937 rng(7);
	for (uint32 bytes : {2u, 4u})
	{
		const uint32 top = bytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;
		// The highest element written on purpose is 5 + 511 = 516, just past the longest range, so
		// 600 elements leave room.
		std::vector<uint8> memory(600 * bytes);
		// Copies only the first bytes of the value; for 16-bit indices that is its lower half on a
		// little-endian machine.
		const auto set = [&](size_t i, uint32 v) { std::memcpy(memory.data() + i * bytes, &v, bytes); };
		// Length 0 is included: both functions must agree on the answer for an empty range as
		// well.
		for (uint64 length : {0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 300, 511})
			for (uint64 first : {0, 1, 3, 5})
				for (int trial = 0; trial < 4; ++trial)
				{
					// Trial 0 uses small values, trial 1 values up to top - 2, and the other two
					// the full range of the index width, where about half have the top bit set.
					for (size_t i = 0; i < memory.size() / bytes; ++i)
						set(i, trial == 0 ? uint32(rng() % 1000)
						                  : (trial == 1 ? uint32(rng() % (uint64(top) - 1)) : uint32(rng()) & top));
					// One larger index just past the range, which must not count.
					set(first + length, top);
					// The random values stop at top - 2, so this one is the only maximum, at a
					// random place in the range.
					if (length > 0 && trial == 1)
						set(first + rng() % length, top - 1);
					const uint32 plain = largestIndexPlain(memory.data(), first, first + length, bytes);
					EXPECT_EQ(largestIndex(memory.data(), first, first + length, bytes), plain)
					    << bytes << " bytes, " << length << " from " << first << ", trial " << trial;
					if (trial == 1 && length > 0)
					{
						// Checks the plain walk itself against a known answer, so that both
						// functions being wrong in the same way would not pass.
						EXPECT_EQ(plain, top - 1);
					}
				}
	}
}

TEST_F(NullDriver, AMaterialHasOneRecordAndItsTouchedBitsAreCleared)
{
	CSmartPtr<CTextureMem> tex = memTexture("stone", 4, 4);
	mat.initUnlit();
	mat.setTexture(0, tex);
	mat.setColor(CRGBA(1, 2, 3, 4));
	// Taken before the setup, which clears the bits; the record is compared with it afterwards.
	uint32 touched = mat.getTouched();
	ASSERT_NE(touched, 0u);
	ASSERT_TRUE(drv.setupMaterial(mat));
	CMaterialDrvInfosBase* record = drv.recordOf(mat);
	ASSERT_NE(record, nullptr);
	EXPECT_EQ(record->LastTouched, touched);
	EXPECT_EQ(mat.getTouched(), 0u);
	EXPECT_EQ(record->Applied.Color, CRGBA(1, 2, 3, 4));
	EXPECT_EQ(record->Applied.Textures[0], tex.getPtr());
	// The stage texture was set up with the material.
	EXPECT_NE(drv.recordOf(*tex), nullptr);

	mat.setZWrite(false);
	ASSERT_TRUE(drv.setupMaterial(mat));
	EXPECT_EQ(drv.recordOf(mat), record);
	EXPECT_EQ(drv.materialRecordCount(), 1u);
	// The first setup cleared everything, so the second sees only the one change made since. Had
	// the bits stayed set, the earlier ones would show here too.
	EXPECT_EQ(record->LastTouched, IDRV_TOUCHED_ZWRITE);
	EXPECT_EQ(record->Setups, 2u);
	EXPECT_EQ(drv.profileMaterialSetups(), 2u);
}

// A texture forgotten after its use in the frame (the viewer's reload) is no longer counted.
TEST_F(NullDriver, UsedTextureMemoryLeavesOutATextureForgottenInTheFrame)
{
	// Switched on before the setup, so that the texture's use in this frame is summed.
	drv.enableUsedTextureMemorySum(true);
	CSmartPtr<CTextureMem> tex = memTexture("lit", 4, 4);
	mat.initUnlit();
	mat.setTexture(0, tex);
	ASSERT_TRUE(drv.setupMaterial(mat));
	EXPECT_EQ(drv.profileUsedTextureMemory(), (16u + 4 + 1) * 4); // 4x4 and its levels
	ASSERT_TRUE(drv.resetSharedTexture(*tex));
	EXPECT_EQ(drv.profileUsedTextureMemory(), 0u);
	drv.enableUsedTextureMemorySum(false);
}

TEST_F(NullDriver, TexturesShareOneCopyByKeyAndLogEveryUpload)
{
	// The share key ignores case, so "Brick" and "brick" are one copy. The third texture has the
	// same name but asks for no mipmaps, and that gives it a copy of its own: three shares, two
	// records.
	CSmartPtr<CTextureMem> a = memTexture("Brick", 8, 4);
	CSmartPtr<CTextureMem> b = memTexture("brick", 8, 4);
	CSmartPtr<CTextureMem> c = memTexture("brick", 8, 4);
	c->setFilterMode(ITexture::Linear, ITexture::LinearMipMapOff);
	// Keeps the pixels of this one after the upload; the others are left releasable, which the
	// width checks at the end compare.
	a->setReleasable(false);
	ASSERT_TRUE(drv.setupTexture(*a));
	ASSERT_TRUE(drv.setupTexture(*b));
	ASSERT_TRUE(drv.setupTexture(*c));
	EXPECT_EQ(drv.textureShareCount(), 3u);
	EXPECT_EQ(drv.textureRecordCount(), 2u);
	EXPECT_EQ(drv.recordOf(*a), drv.recordOf(*b));
	EXPECT_NE(drv.recordOf(*a), drv.recordOf(*c));
	EXPECT_EQ(drv.getTextureHandle(*a), drv.getTextureHandle(*b));

	// Mipmapped 8x4: levels 8x4, 4x2, 2x1, 1x1; c has one level.
	struct Up
	{
		const ITexture* Tex;
		sint32 W, H;
		uint32 Level;
	};
	// No entry for b: it found the copy of a already complete and uploaded nothing.
	const Up expected[] = {{a, 8, 4, 0}, {a, 4, 2, 1}, {a, 2, 1, 2}, {a, 1, 1, 3}, {c, 8, 4, 0}};
	ASSERT_EQ(drv.getUploads().size(), std::size(expected));
	for (size_t i = 0; i < std::size(expected); ++i)
	{
		const CDriverNull::CUploadRecord& u = drv.getUploads()[i];
		EXPECT_EQ(u.Texture, expected[i].Tex) << i;
		EXPECT_EQ(u.Rect.Width, expected[i].W) << i;
		EXPECT_EQ(u.Rect.Height, expected[i].H) << i;
		EXPECT_EQ(u.Level, expected[i].Level) << i;
		EXPECT_EQ(u.Face, 0u);
	}
	// 43 pixels over four levels at 4 bytes are 172 bytes. The total below adds the single level
	// of c, 128 bytes, and does not count b again.
	EXPECT_EQ(drv.recordOf(*a)->getTextureMemoryUsed(), (32u + 8 + 2 + 1) * 4);
	EXPECT_EQ(drv.profileAllocatedTextureMemory(), (32u + 8 + 2 + 1 + 32) * 4);
	// Releasable pixels go once uploaded.
	EXPECT_EQ(a->getWidth(), 8u);
	// Width 0 shows that the pixels were freed, while the driver still holds its copy.
	EXPECT_EQ(c->getWidth(), 0u);
	EXPECT_TRUE(drv.isTexturePresent(*b));
	EXPECT_FALSE(drv.isTexturePresent(*memTexture("other", 2, 2)));
}

TEST_F(NullDriver, TouchedRectanglesAndBandsAreUploadedAlone)
{
	CSmartPtr<CTextureMem> tex = memTexture("", 16, 16);
	// A later partial upload reads the texture's own pixels, so they must survive the first setup.
	tex->setReleasable(false);
	ASSERT_TRUE(drv.setupTexture(*tex));
	// Drops the full upload from the log, leaving only what the touched rectangles cause.
	drv.clearLogs();
	tex->touchRect(CIntRect(0, 0, 4, 2));
	tex->touchRect(CIntRect(4, 4, 2, 2));
	ASSERT_TRUE(drv.setupTexture(*tex));
	ASSERT_EQ(drv.getUploads().size(), 2u);
	EXPECT_EQ(drv.getUploads()[1].Rect.X, 4);
	// 2 x 2 pixels of 4 bytes. The rectangles are uploaded one by one in the order touched, not
	// merged into one larger area.
	EXPECT_EQ(drv.getUploads()[1].Bytes, 16u);

	CIntRect band(0, 8, 16, 4);
	EXPECT_TRUE(drv.uploadTexture(*tex, band, 0));
	// Rows 14 to 17 of a texture 16 high: a band that runs over the edge is refused, not trimmed.
	CIntRect outside(0, 14, 16, 4);
	EXPECT_FALSE(drv.uploadTexture(*tex, outside, 0));
	CIntRect small(0, 0, 8, 8);
	// A 16 x 16 texture has levels 0 to 4, so level 7 does not exist. The next call is refused
	// because the texture is not a cube.
	EXPECT_FALSE(drv.uploadTexture(*tex, small, 7));
	EXPECT_FALSE(drv.uploadTextureCube(*tex, small, 0, 0));
	// Two touched rectangles and one good band; refused uploads are not logged.
	EXPECT_EQ(drv.getUploads().size(), 3u);
	CSmartPtr<CTextureMem> loose = memTexture("", 4, 4);
	EXPECT_FALSE(drv.uploadTexture(*loose, small, 0));
}

TEST_F(NullDriver, CubeFacesAreUploadedWithTheirFace)
{
	CSmartPtr<CTextureCube> cube = new CTextureCube;
	for (uint32 f = 0; f < 6; ++f)
		cube->setTexture(CTextureCube::TFace(f), memTexture("face" + std::to_string(f), 4, 4));
	// Without mipmaps each face has one level, so six uploads are expected, in face order.
	cube->setFilterMode(ITexture::Linear, ITexture::LinearMipMapOff);
	ASSERT_TRUE(drv.setupTexture(*cube));
	ASSERT_EQ(drv.getUploads().size(), 6u);
	for (uint32 f = 0; f < 6; ++f)
		EXPECT_EQ(drv.getUploads()[f].Face, f);
	CIntRect band(0, 0, 4, 2);
	EXPECT_TRUE(drv.uploadTextureCube(*cube, band, 0, 5));
	EXPECT_EQ(drv.getUploads().back().Face, 5u);
	// Faces are numbered 0 to 5.
	EXPECT_FALSE(drv.uploadTextureCube(*cube, band, 0, 6));
}

TEST_F(NullDriver, SetupWithoutUploadReportsACompleteSharedCopy)
{
	CSmartPtr<CTextureMem> first = memTexture("grass", 4, 4);
	CSmartPtr<CTextureMem> second = memTexture("grass", 4, 4);
	// Starts as true so that the false expected below can only have been written by the driver.
	bool all = true;
	// With the upload flag off the texture gets its record but no pixels, so it counts as
	// incomplete and uses no memory.
	ASSERT_TRUE(drv.setupTextureEx(*first, false, all, true));
	EXPECT_FALSE(all);
	EXPECT_TRUE(drv.getUploads().empty());
	EXPECT_EQ(drv.recordOf(*first)->getTextureMemoryUsed(), 0u);
	// Fills the copy by hand, level by level: sides 4, 2 and 1. Only when the last level is in
	// does the shared copy count as complete.
	for (uint32 level = 0; level < 3; ++level)
	{
		uint32 side = 4 >> level;
		CIntRect whole(0, 0, sint32(side), sint32(side));
		ASSERT_TRUE(drv.uploadTexture(*first, whole, uint8(level)));
	}
	// The second texture has the same name and finds the copy filled through the first, so it has
	// nothing left to upload.
	ASSERT_TRUE(drv.setupTextureEx(*second, false, all, true));
	EXPECT_TRUE(all);
	EXPECT_EQ(drv.recordOf(*second), drv.recordOf(*first));
}

TEST_F(NullDriver, TexturePresenceIsAskedFromALoaderThread)
{
	CSmartPtr<CTextureMem> tex = memTexture("far", 2, 2);
	std::atomic<bool> stop{false};
	std::thread loader(
	    [&]
	    {
		    // The answer is not looked at, since it changes from moment to moment; what matters is
		    // that asking is possible while the other thread sets up and releases.
		    while (!stop)
			    drv.isTexturePresent(*tex);
	    });
	for (int i = 0; i < 50; ++i)
	{
		drv.setupTexture(*tex);
		// Takes the texture out of the driver again, so every round adds and removes the entry the
		// loader is asking about.
		tex->releaseDriverSetup();
	}
	stop = true;
	// Joined before the final check, and before the driver, texture and flag it refers to could go
	// away.
	loader.join();
	drv.setupTexture(*tex);
	EXPECT_TRUE(drv.isTexturePresent(*tex));
}

TEST_F(NullDriver, VertexProgramsCompileFromTheirTextAndResolveIndices)
{
	CSmartPtr<CVertexProgram> prog = new CVertexProgram("!!VP1.0\nEND");
	// Names the places of two built-in parameters. Compiling turns the names into indices; one
	// that is not listed, such as ModelView, reads as ~0u.
	prog->getSource(0)->ParamIndices = {{"modelViewProjection", 0}, {"fog", 4}};
	// The profile is reported as unsupported while vertex programs count as emulated, and
	// compiling works all the same.
	EXPECT_FALSE(drv.supportVertexProgram(CVertexProgram::vyxvp));
	EXPECT_TRUE(drv.isVertexProgramEmulated());
	ASSERT_TRUE(drv.compileVertexProgram(prog));
	EXPECT_EQ(drv.programRecordCount(), 1u);
	EXPECT_EQ(prog->getBuiltinIndex(IProgram::ModelViewProjection), 0u);
	EXPECT_EQ(prog->getBuiltinIndex(IProgram::Fog), 4u);
	EXPECT_EQ(prog->getBuiltinIndex(IProgram::ModelView), ~0u);
	EXPECT_TRUE(drv.activeVertexProgram(prog));
	EXPECT_EQ(drv.getActiveVertexProgram(), prog.getPtr());
	// Null switches the program off and counts as success, unlike compiling null, which fails
	// below.
	EXPECT_TRUE(drv.activeVertexProgram(nullptr));
	EXPECT_TRUE(drv.activeSecondaryProgram(nullptr));
	EXPECT_TRUE(drv.activeTertiaryProgram(nullptr));
	// Activating a program that was already compiled reuses its record.
	EXPECT_EQ(drv.programRecordCount(), 1u);

	// Has neither the header nor the END of the first program's text, and is refused.
	CSmartPtr<CVertexProgram> bad = new CVertexProgram("MOV o[HPOS], v[OPOS];");
	EXPECT_FALSE(drv.compileVertexProgram(bad));
	EXPECT_FALSE(drv.compileVertexProgram(nullptr));
	// The capabilities are plain settings of the null driver and take effect at once, without a
	// new start-up.
	drv.Caps.VertexProgram = true;
	EXPECT_TRUE(drv.supportVertexProgram(CVertexProgram::vyxvp));
	EXPECT_FALSE(drv.supportVertexProgram(0));
}

TEST_F(NullDriver, GettersGiveWhatWasSet)
{
	CMatrix view;
	view.setPos(CVector(1, 2, 3));
	drv.setupViewMatrixEx(view, CVector(4, 5, 6));
	EXPECT_EQ(drv.getViewMatrix().getPos(), CVector(1, 2, 3));
	EXPECT_EQ(drv.getCameraPos(), CVector(4, 5, 6));
	drv.setupModelMatrix(view);
	EXPECT_EQ(drv.getModelMatrix().getPos(), CVector(1, 2, 3));
	drv.setFrustum(0, 1, 0, 1, -1, 1, false);
	float f[6];
	// Preset to the opposite of what is expected, so the getter has to write it.
	bool persp = true;
	drv.getFrustum(f[0], f[1], f[2], f[3], f[4], f[5], persp);
	EXPECT_EQ(std::vector<float>(f, f + 6), (std::vector<float>{0, 1, 0, 1, -1, 1}));
	EXPECT_FALSE(persp);

	CViewport vp;
	// The rectangle is cut to the unit square: from x 0.8 only 0.2 of the width is left, and a
	// height of 2 starting at -0.5 becomes 1.
	vp.init(0.8f, -0.5f, 0.5f, 2);
	drv.setupViewport(vp);
	CViewport back;
	drv.getViewport(back);
	EXPECT_FLOAT_EQ(back.getX(), 0.8f);
	EXPECT_FLOAT_EQ(back.getWidth(), 0.2f);
	EXPECT_FLOAT_EQ(back.getHeight(), 1.f);

	drv.enableFog(true);
	drv.setupFog(10, 20, CRGBA(1, 2, 3, 4));
	EXPECT_TRUE(drv.isFogActive());
	EXPECT_EQ(drv.getFogStart(), 10.f);
	EXPECT_EQ(drv.getFogEnd(), 20.f);
	EXPECT_EQ(drv.getFogColor(), CRGBA(1, 2, 3, 4));

	EXPECT_EQ(drv.getMaxLight(), 8u);
	CLight light;
	light.Type = CLight::SpotLight;
	light.DiffuseColor = CRGBA(9, 9, 9, 9);
	drv.setLight(7, light);
	drv.enableLight(7, true);
	EXPECT_EQ(drv.getLight(7).Type, CLight::SpotLight);
	EXPECT_TRUE(drv.isLightEnabled(7));
	EXPECT_FALSE(drv.isLightEnabled(6));
	// Numbers past the last light are ignored when set and read as disabled.
	drv.setLight(8, light);
	drv.enableLight(200, true);
	EXPECT_FALSE(drv.isLightEnabled(200));

	drv.setProgramConstant4f(0, 3, 1, 2, 3, 4);
	drv.setProgramConstant3f(0, 4, CVector(5, 6, 7));
	const float two[8] = {1, 1, 1, 1, 2, 2, 2, 2};
	drv.setProgramConstantVectors(0, 10, 2, two);
	drv.setProgramConstantMatrix(0, 20, 2, 0);
	drv.setProgramConstantFog(0, 30);
	EXPECT_EQ(drv.getProgramConstant(0, 3), CVector4(1, 2, 3, 4));
	// The three-component call fills the fourth component with 0.
	EXPECT_EQ(drv.getProgramConstant(0, 4), CVector4(5, 6, 7, 0));
	// Two vectors starting at constant 10 fill 10 and 11, and the second holds the 2s.
	EXPECT_EQ(drv.getProgramConstant(0, 11), CVector4(2, 2, 2, 2));
	// Gives back the matrix and transform numbers that were passed, not a computed matrix.
	EXPECT_EQ(drv.getProgramConstantMatrix(0, 20), std::make_pair(2u, 0u));
	EXPECT_TRUE(drv.isProgramConstantFog(0, 30));
	// With a null source the call must raise no assertion; TearDown's count is the only check on
	// it.
	drv.setProgramConstantVectors(0, 0, 3, nullptr);

	CSmartPtr<CTextureMem> target = memTexture("", 8, 8);
	EXPECT_TRUE(drv.setRenderTarget(target, 0, 0, 8, 8, 0, 0));
	EXPECT_EQ(drv.getRenderTarget(), target.getPtr());
	// A null target goes back to the frame buffer.
	EXPECT_TRUE(drv.setRenderTarget(nullptr, 0, 0, 0, 0, 0, 0));
	EXPECT_EQ(drv.getRenderTarget(), nullptr);

	EXPECT_EQ(drv.getFrameCount(), 0u);
	drv.swapBuffers();
	drv.swapBuffers();
	EXPECT_EQ(drv.getFrameCount(), 2u);
	drv.setPolygonMode(IDriver::Line);
	EXPECT_EQ(drv.getPolygonMode(), IDriver::Line);
}

TEST_F(NullDriver, TheFrameBufferHoldsTheLastClear)
{
	ASSERT_TRUE(drv.clearRGBABuffer(CRGBA(10, 20, 30, 255)));
	ASSERT_TRUE(drv.clearZBuffer(0.5f));
	CBitmap shot;
	ASSERT_TRUE(drv.getBuffer(shot));
	ASSERT_EQ(shot.getWidth(), 800u);
	ASSERT_EQ(shot.getHeight(), 600u);
	ASSERT_EQ(shot.getPixelFormat(), CBitmap::RGBA);
	const uint8* p = shot.getPixels(0).getPtr();
	// The first and the last pixel, so a clear that stops early is noticed.
	for (uint32 i : {0u, 800u * 600 - 1})
		EXPECT_EQ(CRGBA(p[i * 4], p[i * 4 + 1], p[i * 4 + 2], p[i * 4 + 3]), CRGBA(10, 20, 30, 255)) << i;

	// A masked clear leaves the masked channels.
	drv.setColorMask(false, true, false, false);
	drv.clearRGBABuffer(CRGBA(0, 99, 0, 0));
	drv.getBuffer(shot);
	// Reading into the bitmap again may give it new storage, so the pointer is taken afresh.
	p = shot.getPixels(0).getPtr();
	EXPECT_EQ(CRGBA(p[0], p[1], p[2], p[3]), CRGBA(10, 99, 30, 255));

	std::vector<float> depths;
	CIntRect one(400, 300, 1, 1);
	drv.readDepthBufferRect(depths, one);
	EXPECT_EQ(depths, std::vector<float>{0.5f});
	// Starts at 790, 590 on an 800 x 600 screen, so 10 x 10 values are left. The rectangle is
	// changed as well, which tells the caller the size really read.
	CIntRect corner(790, 590, 20, 20);
	drv.readDepthBufferRect(depths, corner);
	EXPECT_EQ(depths.size(), 100u);
	EXPECT_EQ(corner.Width, 10);
}

TEST_F(NullDriver, OcclusionQueriesAnswerWhatIsScripted)
{
	// Set before the query is created, as the answers it will start with.
	drv.NextQueryState = IOcclusionQuery::Occluded;
	drv.NextQuerySamples = 0;
	IOcclusionQuery* q = drv.createOcclusionQuery();
	ASSERT_NE(q, nullptr);
	q->begin();
	// Between begin and end there is no result yet, whatever is scripted.
	EXPECT_EQ(q->getResultState(), IOcclusionQuery::NotAvailable);
	q->end();
	EXPECT_EQ(q->getResultState(), IOcclusionQuery::Occluded);
	auto* scripted = dynamic_cast<COcclusionQueryBase*>(q);
	ASSERT_NE(scripted, nullptr);
	// A single query can be given answers of its own; they show after the next begin and end.
	scripted->ScriptedState = IOcclusionQuery::NotOccluded;
	scripted->ScriptedSamples = 12;
	q->begin();
	q->end();
	EXPECT_EQ(q->getPassedSampleCount(), 12u);
	// Queries go back through the driver, which counts the live ones.
	drv.deleteOcclusionQuery(q);
	EXPECT_EQ(drv.liveOcclusionQueries(), 0u);
	drv.Caps.OcclusionQuery = false;
	EXPECT_EQ(drv.createOcclusionQuery(), nullptr);
}

namespace
{
// Turns each event into a short text so that a whole sequence can be compared at once. Moves,
// presses and releases of the mouse all read "mouse", so only their order tells them apart.
struct CRecordingListener : IEventListener
{
	std::vector<std::string> Seen;
	void process(const CInputEvent& event) override
	{
		// The wheel is asked for before the general mouse event: an event matching both types
		// would otherwise be written as a plain mouse event.
		if (auto* wheel = dynamic_cast<const CEventMouseWheel*>(&event))
			Seen.push_back(toString("wheel %d", wheel->Direction));
		else if (auto* mouse = dynamic_cast<const CEventMouse*>(&event))
			Seen.push_back(toString("mouse %g %g %u", mouse->X, mouse->Y, mouse->Button));
		else if (auto* key = dynamic_cast<const CEventKeyDown*>(&event))
			Seen.push_back(toString("key %u %u", key->Key, key->Button));
		else if (auto* focus = dynamic_cast<const CEventSetFocus*>(&event))
			Seen.push_back(toString("focus %d", focus->Gained));
		else if (event.ClassId == CloseWindowEventId)
			Seen.push_back("close");
	}
};
} // namespace

TEST_F(NullDriver, ItsEmitterScriptsWindowInput)
{
	CEventServer server;
	CRecordingListener listener;
	// Key releases are not among the registered events, so the keyUp calls further down leave no
	// text.
	for (CClassId id : {MouseMoveEventId, MouseDownEventId, MouseUpEventId, MouseWheelEventId, KeyDownEventId,
	                    FocusEventId, CloseWindowEventId})
		server.addListener(id, &listener);
	server.addEmitter(drv.getEventEmitter());

	CEventEmitterBase& input = drv.getEmitter();
	input.mouseDown(0.25f, 0.75f, leftButton | ctrlButton);
	input.mouseMove(0.5f, 0.5f, rightButton | shiftButton | altButton);
	input.mouseUp(1, 0, middleButton);
	input.mouseWheel(0.5f, 0.5f, noButton, true);
	input.keyDown(KeyF12);
	input.setFocus(false);
	input.closeWindow();
	// Events wait in the emitter until the server is pumped.
	EXPECT_EQ(input.pendingCount(), 7u);
	server.pump();
	EXPECT_EQ(input.pendingCount(), 0u);
	// The last number of a mouse line is the sum of its flags: left 1 and ctrl 8 give 9; right 4,
	// shift 16 and alt 32 give 52; middle alone is 2.
	EXPECT_EQ(listener.Seen, (std::vector<std::string>{"mouse 0.25 0.75 9", "mouse 0.5 0.5 52", "mouse 1 0 2",
	                                                   "wheel 1", "key 123 0", "focus 0", "close"}));

	// A key carries the modifier keys held with it, as the keyboard gives them.
	listener.Seen.clear();
	input.keyDown(0x11);
	input.keyDown('Z');
	input.keyDown(0x10);
	input.keyDown(0x12);
	input.keyDown('E');
	input.keyUp(0x11);
	input.keyUp(0x10);
	input.keyUp(0x12);
	// All three modifiers have been released, so the shift in the expected text comes only from
	// the argument.
	input.keyDown('Z', shiftButton);
	server.pump();
	// Ctrl is 8, shift 16 and alt 32, and a modifier already counts in its own press: 8 after
	// ctrl, 24 with shift, 56 with alt. The last line has 16 alone, so the three releases did take
	// effect although they are not listed.
	EXPECT_EQ(listener.Seen,
	          (std::vector<std::string>{"key 17 8", "key 90 8", "key 16 24", "key 18 56", "key 69 56", "key 90 16"}));
	// The emitter belongs to the fixture's driver, which outlives this local server, so the two
	// are separated first.
	server.removeEmitter(drv.getEventEmitter());
	// Events never pumped die with the emitter.
	input.mouseMove(0, 0, 0);
}
