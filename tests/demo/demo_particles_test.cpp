// The demo's particle system: made through the particle editor's workspace by the demo's
// program of the viewer's objects, saved as the editor saves it, read back by the engine with
// what was built, and run in the viewer library, whose frames at two times differ where the
// particles fly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "demo_host.h"
#include "demo_viewer.h"
#include "test_support.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/shape.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"
#include "win/registry.h"

#if defined(VYX_DEMO_PARTICLES) && defined(VYX_MODEL_INSPECTOR)

using namespace VXMISC;
using namespace VXDEMO;

namespace
{

class DemoParticles : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		Suite = std::make_unique<VXTEST::CSuiteContext>("particles");
		Folder = Suite->folder();
		VX3D::registerSerial3d();
		std::vector<std::string> lines;
		const int status =
		    runHost({VYX_DEMO_PARTICLES, "--folder", Folder, "--driver-dir", VYX_OPENGL_DRIVER_DIR}, Folder,
		            Folder + "/editor.log", lines);
		if (status != 0)
		{
			Error = "vyx_demo_particles exited " + std::to_string(status) + (lines.empty() ? "" : ": " + lines.back());
			return;
		}
		Summary = lines.empty() ? std::string() : lines.back();
		VXWIN::CRegistry::instance().setStorageFile("");
		if (!shootParticleSystem(VYX_MODEL_INSPECTOR, VYX_OPENGL_DRIVER_DIR, Folder + "/viewer", Folder + "/fountain.ps",
		                         Shots, Error))
			Shots.clear();
		VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
	}
	static void TearDownTestSuite()
	{
		Shots.clear();
		Suite.reset();
	}
	void SetUp() override { ASSERT_EQ(Shots.size(), 2u) << Error; }

	static std::string Folder, Error, Summary;
	static std::vector<CViewerShot> Shots;
	static std::unique_ptr<VXTEST::CSuiteContext> Suite;
};

std::string DemoParticles::Folder, DemoParticles::Error, DemoParticles::Summary;
std::vector<CViewerShot> DemoParticles::Shots;
std::unique_ptr<VXTEST::CSuiteContext> DemoParticles::Suite;

} // namespace

// The .ps holds the system as built, under the names the editor shows; the workspace file names it.
TEST_F(DemoParticles, SavedSystemReadsBackAsBuilt)
{
	EXPECT_EQ(Summary, "a workspace \"demo\" of 1 node, its system \"fountain\" of 2 located");
	CIFile in;
	ASSERT_TRUE(in.open(Folder + "/fountain.ps"));
	VX3D::CShapeStream stream;
	stream.serial(in);
	std::unique_ptr<VX3D::IShape> shape(stream.getShapePointer());
	auto* pss = dynamic_cast<VX3D::CParticleSystemShape*>(shape.get());
	ASSERT_NE(pss, nullptr);
	ASSERT_TRUE(pss->hasSystem());
	CMemStream proto = pss->getSystemStream();
	if (!proto.isReading())
		proto.switchMode();
	proto.resetPointerTable();
	proto.seek(0, IStream::begin);
	VX3D::CParticleSystem* read = nullptr;
	const bool names = VX3D::CParticleSystem::LoadNames;
	VX3D::CParticleSystem::LoadNames = true;
	EXPECT_NO_THROW(proto.serialPtr(read));
	VX3D::CParticleSystem::LoadNames = names;
	std::unique_ptr<VX3D::CParticleSystem> system(read);
	ASSERT_NE(system, nullptr);
	EXPECT_EQ(system->getName(), "fountain");
	ASSERT_EQ(system->getNbProcess(), 2u);
	const struct
	{
		const char* Located;
		std::vector<std::string> Bound;
	} expected[] = {{"source", {"spray"}}, {"drops", {"drop", "gravity"}}};
	for (uint32 k = 0; k < 2; ++k)
	{
		auto* located = dynamic_cast<VX3D::CPSLocated*>(system->getProcess(k));
		ASSERT_NE(located, nullptr);
		EXPECT_EQ(located->getName(), expected[k].Located);
		std::vector<std::string> bound;
		for (uint32 b = 0; b < located->getNbBoundObjects(); ++b)
			bound.push_back(located->getBoundObject(b)->getName());
		EXPECT_EQ(bound, expected[k].Bound) << expected[k].Located;
	}
	std::ifstream pws(Folder + "/demo.pws");
	const std::string text((std::istreambuf_iterator<char>(pws)), {});
	EXPECT_NE(text.find("fountain.ps"), std::string::npos) << text;
}

// The particles fly: the two frames differ over a good part of the picture, and each shows
// particles off the background.
TEST_F(DemoParticles, ViewerFramesAtTwoTimesDiffer)
{
	const CRGBA bg = CSkinOnLand::Background;
	size_t drawn[2] = {}, differ = 0;
	const auto &a = Shots[0].Picture.getPixels(), &b = Shots[1].Picture.getPixels();
	ASSERT_EQ(a.size(), b.size());
	for (size_t i = 0; i + 3 < a.size(); i += 4)
	{
		drawn[0] += a[i] != bg.R || a[i + 1] != bg.G || a[i + 2] != bg.B;
		drawn[1] += b[i] != bg.R || b[i + 1] != bg.G || b[i + 2] != bg.B;
		differ += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 12;
	}
	const size_t pixels = a.size() / 4;
	EXPECT_GT(drawn[0], pixels / 200);
	EXPECT_GT(drawn[1], pixels / 200);
	EXPECT_GT(differ, pixels / 50);
}

#endif
