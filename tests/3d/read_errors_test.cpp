/*
 * Feeds short, deliberately wrong byte sequences to the readers of several 3D records and checks
 * that the exception names the file and the reason. Each case in the table pairs the bytes with a
 * reader and the exact message expected, built by the two message helpers; an empty message means
 * that only the leading path is compared. The bytes go through a real file, since the path in the
 * error comes from the stream. The stream's own version policy is shared by the process and has to
 * stay off for the whole loop.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/ps_attrib.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/water_height_map.h"
#include "vyx/3d/water_pool_manager.h"
#include "vyx/3d/water_shape.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// The version checks of the stream off while it lives, so that the records' own checks speak.
struct SOwnVersionChecks
{
	SOwnVersionChecks()
	{
		IStream::getVersionPolicy(Older, Newer);
		IStream::setVersionPolicy(false, false);
	}
	~SOwnVersionChecks() { IStream::setVersionPolicy(Older, Newer); }
	bool Older, Newer;
};

// The path appears twice, before the reason and again inside the stream's own text. A stored 5
// against a current 4 reads "record version 5, this build reads up to 4".
std::string newer(const std::string& path, uint32 stored, uint32 current)
{
	return path + ": written by a newer version (record version " + std::to_string(stored) +
	       ", this build reads up to " + std::to_string(current) + ") (In Stream: " + path +
	       ": The version in stream is newer than the class)";
}

// Here the last number is the oldest version still read, not the latest one.
std::string older(const std::string& path, uint32 stored, uint32 current)
{
	return path + ": written by an older version (record version " + std::to_string(stored) +
	       ", this build reads from " + std::to_string(current) + ") (In Stream: " + path +
	       ": The version in stream is older than the class)";
}

std::vector<uint8> shapeWithDamagedSystem()
{
	CParticleSystemShape shape;
	CMemStream out;
	shape.serial(out);
	std::vector<uint8> bytes(out.buffer(), out.buffer() + out.length());
	// The system's size (after the version byte) becomes 1, and its one byte no pointer.
	bytes[1] = 1;
	// Index 5 follows one version byte and four size bytes. Changing only the lowest size byte
	// gives 1 because the other three are zero in a shape written without a system.
	bytes.insert(bytes.begin() + 5, uint8(1));
	return bytes;
}

} // namespace

TEST(ReadErrors, ARecordReadFromAFileNamesItAndSaysWhatIsWrong)
{
	const std::filesystem::path dir = VXTEST::workDir() / "read_errors";
	std::filesystem::create_directories(dir);
	const std::string path = (dir / "record.bin").string();
	SOwnVersionChecks checks;
	VXTEST::CAssertCounter asserts;
	struct SCase
	{
		const char* Why;
		std::vector<uint8> Bytes;
		std::function<void(IStream&)> Read;
		std::string Message;
	};
	// The version is not always the first byte: four zero bytes precede it in the height map, and
	// a length of 4 with the letters BANK in the tile bank. The particle table names a different
	// limit for each refused version, 1 for a stored 0 and 3 for a stored 2.
	const SCase cases[] = {
	    {"water height map", {0, 0, 0, 0, 1}, [](IStream& f) { CWaterHeightMap().serial(f); }, newer(path, 1, 0)},
	    {"water shape", {5}, [](IStream& f) { CWaterShape().serial(f); }, newer(path, 5, 4)},
	    {"wave maker", {1}, [](IStream& f) { CWaveMakerShape().serial(f); }, newer(path, 1, 0)},
	    {"water pools", {1}, [](IStream& f) { CWaterPoolManager::getInstance().serial(f); }, newer(path, 1, 0)},
	    {"zone", {2}, [](IStream& f) { CZone().serial(f); }, older(path, 2, 3)},
	    {"patch", {1}, [](IStream& f) { CPatch().serial(f); }, older(path, 1, 2)},
	    {"tile bank",
	     {4, 0, 0, 0, 'B', 'A', 'N', 'K', 1},
	     [](IStream& f) { CTileBank().serial(f); },
	     older(path, 1, 2)},
	    {"particle table of version 0", {0}, [](IStream& f) { CPSAttrib<float>().serial(f); }, older(path, 0, 1)},
	    {"particle table of version 2", {2}, [](IStream& f) { CPSAttrib<float>().serial(f); }, older(path, 2, 3)},
	    {"particle system", shapeWithDamagedSystem(),
	     [](IStream& f)
	     {
		     CParticleSystemShape shape;
		     shape.serial(f);
		     delete shape.instantiateSystem(nullptr, true);
	     },
	     ""},
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.Why);
		{
			// The inner block closes the output file before the same path is opened for reading.
			COFile out(path);
			out.serialBuffer(const_cast<uint8*>(c.Bytes.data()), uint32(c.Bytes.size()));
		}
		CIFile in(path);
		try
		{
			c.Read(in);
			ADD_FAILURE() << "read";
		}
		catch (const EStream& e)
		{
			// The errors of the system's bytes, kept in memory, name the file they came from.
			if (c.Message.empty())
				EXPECT_EQ(std::string(e.what()).rfind(path + ": ", 0), 0u) << e.what();
			else
				EXPECT_EQ(std::string(e.what()), c.Message);
			EXPECT_EQ(e.SourceName, path);
		}
	}
	// A particle table version that no table reads is reported as it is refused.
	EXPECT_EQ(asserts.count(), 2u);
	std::filesystem::remove_all(dir);
}
