/*
 * Exercises the driver's bookkeeping through a test double: texture copies shared by key, the
 * report of their memory, the records of materials, programs and buffers, and the console message
 * box. Setting up an object gives it a handle to a record that the driver also lists, so either
 * side may go first. Order matters at the end: release() empties the lists, and a driver destroyed
 * without it reports an assertion for each list still filled. The records must then manage without
 * the driver.
 */
#include <gtest/gtest.h>

#include <stdio_ext.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "driver_double.h"
#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_mem.h"

using namespace VX3D;
using namespace VX3DTEST;
using VXMISC::CBitmap;
using VXMISC::CSmartPtr;

namespace
{

// A texture of raw pixels whose driver copy takes width x height x 4 bytes.
CSmartPtr<CTextureMem> memTexture(const std::string& shareName, uint32 width, uint32 height)
{
	uint32 size = width * height * 4;
	// The pixels are zero-filled because no test looks at them, just at their size and share name.
	CTextureMem* t = new CTextureMem(new uint8[size](), size, true, false, width, height, CBitmap::RGBA);
	t->setShareName(shareName);
	return t;
}

// Runs a message box with the given keys on standard input; returns the answer and what was printed.
std::pair<IDriver::TMessageBoxId, std::string> askWithInput(IDriver& driver, IDriver::TMessageBoxType type,
                                                            IDriver::TMessageBoxIcon icon, const std::string& keys)
{
	int fds[2];
	EXPECT_EQ(pipe(fds), 0);
	// All keys go into the pipe before the box runs, so they must fit its buffer; nothing reads
	// the other end yet.
	EXPECT_EQ(write(fds[1], keys.data(), keys.size()), ssize_t(keys.size()));
	// With the write end closed, a box that runs out of keys meets the end of the input instead of
	// waiting for ever.
	close(fds[1]);
	// Keeps the real standard input, which is put back at the end.
	int savedIn = dup(0);
	dup2(fds[0], 0);
	close(fds[0]);
	// The C library buffers stdin apart from the descriptor, so characters and an end-of-file flag
	// from earlier input would outlast the switch to the pipe.
	__fpurge(stdin);
	clearerr(stdin);
	testing::internal::CaptureStdout();
	IDriver::TMessageBoxId answer = driver.systemMessageBox("the message", "the title", type, icon);
	std::string printed = testing::internal::GetCapturedStdout();
	// Keys the box did not read must not reach the next case.
	__fpurge(stdin);
	dup2(savedIn, 0);
	close(savedIn);
	clearerr(stdin);
	return {answer, printed};
}

} // namespace

TEST(DriverTextures, ShareKeysFollowNameFormatAndMipmaps)
{
	CTextureFile stone("Stone.TGA");
	// The key is the lower-case file name, then the upload format and whether mipmaps are on.
	EXPECT_EQ(IDriver::getTextureShareName(stone), "stone.tga@Fmt:0@MMp:On");
	stone.setUploadFormat(ITexture::DXTC5);
	stone.setFilterMode(ITexture::Linear, ITexture::LinearMipMapOff);
	// The format goes in as its enum number, so renumbering the formats changes the keys.
	EXPECT_EQ(IDriver::getTextureShareName(stone), "stone.tga@Fmt:9@MMp:Off");
	stone.setFilterMode(ITexture::Linear, ITexture::NearestMipMapOff);
	// Which of the filters without mipmaps is chosen makes no difference to the key, so such
	// textures can still share.
	EXPECT_EQ(IDriver::getTextureShareName(stone), "stone.tga@Fmt:9@MMp:Off");
}

TEST(DriverTextures, SameKeySharesOneRecordOtherKeysGetTheirOwn)
{
	CDriverDouble driver;
	{
		CSmartPtr<CTextureFile> upper = new CTextureFile("Brick.TGA");
		CSmartPtr<CTextureFile> lower = new CTextureFile("brick.tga");
		CSmartPtr<CTextureFile> dxtc = new CTextureFile("brick.tga");
		dxtc->setUploadFormat(ITexture::DXTC5);
		CSmartPtr<CTextureFile> noMip = new CTextureFile("brick.tga");
		noMip->setFilterMode(ITexture::Linear, ITexture::LinearMipMapOff);
		for (ITexture* t : {(ITexture*)upper, (ITexture*)lower, (ITexture*)dxtc, (ITexture*)noMip})
			driver.setupTexture(*t);
		// Each of the four textures has a share of its own, but they point at three records: the
		// two spellings of the plain name meet in one.
		EXPECT_EQ(driver.textureShareCount(), 4u);
		EXPECT_EQ(driver.textureRecordCount(), 3u);
		EXPECT_EQ(upper->TextureDrvShare->DrvTexture.getPtr(), lower->TextureDrvShare->DrvTexture.getPtr());

		std::vector<std::string> report;
		driver.profileTextureUsage(report);
		// Listed and counted once: 32x32 placeholders of 4 Ko each, three records.
		size_t brickLines = 0;
		for (const std::string& line : report)
			if (line.find("ShareName: brick.tga.") != std::string::npos)
				++brickLines;
		EXPECT_EQ(brickLines, 3u);
		EXPECT_EQ(report.back(), "Total: 12 Ko");

		// The last texture of a key takes the record along.
		upper = nullptr;
		// The other spelling still holds the record, so losing one of its two textures frees
		// nothing.
		EXPECT_EQ(driver.textureRecordCount(), 3u);
		lower = nullptr;
		EXPECT_EQ(driver.textureRecordCount(), 2u);
	}
	// Destroying the remaining textures is enough to empty both lists, with no call to release().
	EXPECT_EQ(driver.textureShareCount(), 0u);
	EXPECT_EQ(driver.textureRecordCount(), 0u);
}

TEST(DriverTextures, ReportRunningTotalsPerBucket)
{
	CDriverDouble driver;
	CSmartPtr<CTextureGroup> group = new CTextureGroup("LANDSCAPE TILES");
	std::vector<CSmartPtr<CTextureMem>> textures;
	// 512 x 384 x 4 = 0.75 MiB each.
	for (const char* name : {"d", "b", "c", "a"})
	{
		textures.push_back(memTexture(name, 512, 384));
		textures.back()->setTextureGroup(group);
	}
	textures.push_back(memTexture("half", 512, 256));
	for (CTextureMem* t : textures)
		driver.setupTexture(*t);

	std::vector<std::string> report;
	driver.profileTextureUsage(report);
	// The total runs on within a bucket and starts afresh in the next: 0.75 + 0.75 gives 1.5 after
	// b and 3.0 after d, without the 0.5 of the group above. The last line adds everything: 4 *
	// 768 + 512 = 3584.
	std::vector<std::string> expected = {
	    "**** . Format: Auto ****",
	    "Type:     CTextureMem. ShareName: half. Size: 512 Ko",
	    "---- 0.5 Mo",
	    "**** LANDSCAPE TILES. Format: Auto ****",
	    "Type:     CTextureMem. ShareName: a. Size: 768 Ko",
	    "Type:     CTextureMem. ShareName: b. Size: 768 Ko",
	    "---- 1.5 Mo",
	    "Type:     CTextureMem. ShareName: c. Size: 768 Ko",
	    "Type:     CTextureMem. ShareName: d. Size: 768 Ko",
	    "---- 3.0 Mo",
	    "**** Total ****",
	    "Total: 3584 Ko",
	};
	EXPECT_EQ(report, expected);
	textures.clear();
	driver.release();
}

TEST(DriverTextures, ReportNamesClassesAndUnsharedTextures)
{
	CDriverDouble driver;
	std::vector<std::string> report = {"stale"};
	driver.profileTextureUsage(report);
	// The report is emptied before it is filled, so the old entry is gone, and a driver with no
	// textures still gives the two closing lines.
	EXPECT_EQ(report, (std::vector<std::string>{"**** Total ****", "Total: 0 Ko"}));

	CSmartPtr<CTextureFile> file = new CTextureFile("missing.tga");
	file->setUploadFormat(ITexture::DsDt);
	CSmartPtr<CTextureFile> unshared = new CTextureFile("alone.tga");
	// A texture that is not shared has no key, yet it takes memory and must appear in the report.
	unshared->enableSharing(false);
	driver.setupTexture(*file);
	driver.setupTexture(*unshared);
	driver.profileTextureUsage(report);
	EXPECT_EQ(report[0], "**** . Format: Auto ****");
	EXPECT_EQ(report[1], "Type:    CTextureFile. ShareName: Not Shared. Size: 4 Ko");
	// Entry 2 is the running total of the first bucket, so the next bucket starts at 3. Auto comes
	// first although the other format was set up before it.
	EXPECT_EQ(report[3], "**** . Format: DsDt ****");
	EXPECT_EQ(report[4], "Type:    CTextureFile. ShareName: missing.tga. Size: 4 Ko");
	EXPECT_EQ(report.back(), "Total: 8 Ko");
	driver.release();
	// Release also clears the handle inside the texture, so nothing is left pointing into the
	// driver.
	EXPECT_EQ(file->TextureDrvShare.get(), nullptr);
}

TEST(DriverTextures, ResetSharedTextureForgetsTheCopyUnderTheHeldMutex)
{
	CDriverDouble driver;
	CSmartPtr<CTextureMem> a = memTexture("stone", 4, 4);
	CSmartPtr<CTextureMem> b = memTexture("stone", 4, 4);
	CSmartPtr<CTextureMem> other = memTexture("other", 4, 4);
	// False means that the driver holds no copy under this texture's key, as before the first
	// setup.
	EXPECT_FALSE(driver.resetSharedTexture(*a));
	driver.setupTexture(*a);
	driver.setupTexture(*b);
	driver.setupTexture(*other);

	// The mutex is re-entrant: the record's destructor takes it again on this thread.
	driver.textureMutex().enter();
	EXPECT_TRUE(driver.resetSharedTexture(*b));
	driver.textureMutex().leave();
	// The reset was asked for through b, but a shares the key and loses its handle as well; a
	// texture with another key keeps its own.
	EXPECT_EQ(a->TextureDrvShare.get(), nullptr);
	EXPECT_EQ(b->TextureDrvShare.get(), nullptr);
	EXPECT_NE(other->TextureDrvShare.get(), nullptr);
	EXPECT_FALSE(driver.hasTextureKey("stone@Fmt:0@MMp:On"));
	EXPECT_FALSE(driver.resetSharedTexture(*a));

	// The next setup builds a new copy.
	driver.setupTexture(*a);
	EXPECT_TRUE(driver.hasTextureKey("stone@Fmt:0@MMp:On"));
	VXTEST::CAssertCounter asserts;
	EXPECT_TRUE(driver.release());
	EXPECT_EQ(asserts.count(), 0u);
}

TEST(DriverRecords, ReleaseEmptiesEveryListWithoutAssertion)
{
	VXTEST::CAssertCounter asserts;
	{
		// Releasing a driver that never held anything succeeds too.
		CDriverDouble empty;
		EXPECT_TRUE(empty.release());
	}
	CDriverDouble driver;
	CSmartPtr<CTextureMem> tex = memTexture("t", 2, 2);
	CMaterial material;
	CSmartPtr<CVertexProgram> program = new CVertexProgram("!!VP1.0");
	driver.setupTexture(*tex);
	driver.setupMaterial(material);
	driver.compileVertexProgram(program);
	EXPECT_TRUE(driver.release());
	// The counts are unsigned, so a sum of zero means that each list is empty.
	EXPECT_EQ(driver.textureShareCount() + driver.textureRecordCount() + driver.materialRecordCount() +
	              driver.programRecordCount(),
	          0u);
	EXPECT_EQ(material._MatDrvInfo.get(), nullptr);
	EXPECT_EQ(asserts.count(), 0u);

	// A later setup with any driver makes a new record.
	driver.setupMaterial(material);
	EXPECT_EQ(driver.materialRecordCount(), 1u);
	// Killing the record through the material's handle also takes it off the driver's list, so the
	// driver ends with nothing to report.
	material._MatDrvInfo.kill();
	EXPECT_EQ(driver.materialRecordCount(), 0u);
}

TEST(DriverRecords, DriverDestroyedWithoutReleaseReportsAndLetsRecordsGo)
{
	// Declared outside the block so that all three outlive the driver created in it.
	CSmartPtr<CTextureMem> tex = memTexture("t", 2, 2);
	CMaterial material;
	CSmartPtr<CVertexProgram> program = new CVertexProgram("!!VP1.0");
	{
		VXTEST::CAssertCounter asserts;
		auto driver = std::make_unique<CDriverDouble>();
		driver->setupTexture(*tex);
		driver->setupMaterial(material);
		driver->compileVertexProgram(program);
		driver.reset();
		// The map, the shares, the materials and the programs.
		EXPECT_EQ(asserts.count(), 4u);
	}
	// The records outlive the driver and no longer reach it.
	tex = nullptr;
	material._MatDrvInfo.kill();
	program = nullptr;
}

TEST(DriverState, PolygonModeIsStored)
{
	CDriverDouble driver;
	EXPECT_EQ(driver.getPolygonMode(), IDriver::Filled);
	driver.setPolygonMode(IDriver::Line);
	EXPECT_EQ(driver.getPolygonMode(), IDriver::Line);
	// These counts pin the size of each enum: adding or removing a value fails here until the test
	// is changed with it.
	EXPECT_EQ(uint32(IDriver::iconCount), 9u);
	EXPECT_EQ(uint32(IDriver::typeCount), 6u);
	EXPECT_EQ(uint32(IDriver::idCount), 7u);
	EXPECT_EQ(uint32(ITexture::UploadFormatCount), 14u);
	EXPECT_EQ(uint32(ITexture::WrapModeCount), 2u);
	EXPECT_EQ(uint32(ITexture::MagFilterCount), 2u);
	EXPECT_EQ(uint32(ITexture::MinFilterCount), 6u);
	EXPECT_EQ(IDriver::InterfaceVersion, 0x6Du);
}

TEST(DriverMessageBox, AnswersOnlyWhatTheTypeOffers)
{
	CDriverDouble driver;
	struct Case
	{
		IDriver::TMessageBoxType Type;
		std::string Keys;
		IDriver::TMessageBoxId Answer;
		// How many times the question must be printed: once at first, and once more after each key
		// the type does not offer.
		size_t Prompts;
	};
	// Letters count in either case. With "x\nyc" the x, the line break and the y are refused in
	// turn and c is taken, which makes 4 prompts. In "cN" the c is refused because this type has
	// no cancel.
	const Case cases[] = {
	    {IDriver::retryCancelType, "R", IDriver::retryId, 1},
	    {IDriver::retryCancelType, "r", IDriver::retryId, 1},
	    {IDriver::retryCancelType, "C", IDriver::cancelId, 1},
	    {IDriver::retryCancelType, "x\nyc", IDriver::cancelId, 4},
	    {IDriver::okType, "z", IDriver::okId, 1},
	    {IDriver::okCancelType, "o", IDriver::okId, 1},
	    {IDriver::yesNoType, "cN", IDriver::noId, 2},
	    {IDriver::yesNoCancelType, "y", IDriver::yesId, 1},
	    {IDriver::abortRetryIgnoreType, "Ci", IDriver::ignoreId, 2},
	    {IDriver::abortRetryIgnoreType, "A", IDriver::abortId, 1},
	    // No input left: the type's first answer, instead of asking for ever.
	    {IDriver::yesNoCancelType, "q", IDriver::yesId, 2},
	};
	for (const Case& c : cases)
	{
		auto [answer, printed] = askWithInput(driver, c.Type, IDriver::warningIcon, c.Keys);
		EXPECT_EQ(answer, c.Answer) << c.Keys;
		size_t prompts = 0;
		// A list of choices starts with a bracket on a new line, so counting that pair counts the
		// prompts.
		for (size_t pos = 0; (pos = printed.find("\n(", pos)) != std::string::npos; ++pos)
			++prompts;
		// This type takes any key and prints no list of choices, so its one prompt is looked for
		// by its text.
		if (c.Type == IDriver::okType)
			prompts = printed.find("\nPress any key...") != std::string::npos;
		EXPECT_EQ(prompts, c.Prompts) << c.Keys;
		// Searching backwards from position 0 can match just at the start, so this is a test of
		// the prefix.
		EXPECT_EQ(printed.rfind("WARNING!\nthe title\nthe message\n", 0), 0u) << printed;
	}
	auto [answer, printed] = askWithInput(driver, IDriver::retryCancelType, IDriver::noIcon, "r");
	// Without an icon the heading line is left out and the title comes first.
	EXPECT_EQ(printed, "the title\nthe message\n(R)etry (C)ancel ?");
}

TEST(DriverRecords, ReleaseGivesBuffersTheirContentBack)
{
	CVertexBuffer vb;
	vb.setVertexFormat(CVertexBuffer::PositionFlag);
	vb.setNumVertices(2);
	{
		// The block ends the lock before the driver takes the buffer over; the same holds for the
		// indices below.
		CVertexBufferReadWrite vba;
		vb.lock(vba);
		vba.setVertexCoord(0, 1, 2, 3);
		vba.setVertexCoord(1, 4, 5, 6);
	}
	CIndexBuffer ib;
	ib.setFormat(CIndexBuffer::Indices32);
	ib.setNumIndexes(3);
	{
		CIndexBufferReadWrite iba;
		ib.lock(iba);
		iba.setTri(0, 7, 8, 9);
	}
	CDriverDouble driver;
	driver.activeVertexBuffer(vb);
	driver.activeIndexBuffer(ib);
	EXPECT_TRUE(vb.isResident());
	// Making each buffer active created its record and moved its content out of local memory.
	EXPECT_EQ(driver.bufferRecordCount(), 2u);

	VXTEST::CAssertCounter asserts;
	EXPECT_TRUE(driver.release());
	EXPECT_EQ(asserts.count(), 0u);
	EXPECT_EQ(driver.bufferRecordCount(), 0u);
	EXPECT_FALSE(vb.isResident());
	{
		CVertexBufferRead vba;
		vb.lock(vba);
		// The pointer belongs to the lock held by vba, so it is read inside the block. Vertex 1
		// was written as (4, 5, 6) before the driver took the buffer.
		const float* p = static_cast<const float*>(vba.getVertexCoordPointer(1));
		EXPECT_EQ(p[0], 4.f);
		EXPECT_EQ(p[2], 6.f);
	}
	{
		CIndexBufferRead iba;
		ib.lock(iba);
		// Indices32 was chosen above, so the memory is read as 32-bit values; the last corner of
		// the triangle was 9.
		const uint32* p = static_cast<const uint32*>(iba.getPtr());
		EXPECT_EQ(p[2], 9u);
	}
}

TEST(DriverRecords, BufferRecordsOutliveADriverDestroyedWithoutRelease)
{
	CVertexBuffer vb;
	vb.setVertexFormat(CVertexBuffer::PositionFlag);
	vb.setNumVertices(1);
	{
		VXTEST::CAssertCounter asserts;
		auto driver = std::make_unique<CDriverDouble>();
		driver->activeVertexBuffer(vb);
		driver.reset();
		// A single list is still filled, the one for buffers, hence a single report.
		EXPECT_EQ(asserts.count(), 1u);
	}
	// Its record no longer reaches the freed driver.
	vb.restoreLocalMemory();
	// Restoring also drops the record, so the buffer is left with none and can be taken by another
	// driver.
	EXPECT_EQ(vb.DrvInfos.get(), nullptr);
}
