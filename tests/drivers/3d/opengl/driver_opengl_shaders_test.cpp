// The OpenGL driver's programmed paths: vertex programs (run on the GL and read back against a
// reference evaluator), their registers, the per-pixel, cloud and water shaders, bump mapping by
// operator and by offset addressing. Without an EGL context the rendering tests skip.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "driver_opengl.h"
#include "test_displayer.h"
#include "vyx/3d/landscapevb_allocator.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh_vp_per_pixel_light.h"
#include "vyx/3d/mesh_vp_wind_tree.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/3d/vegetable_def.h"
#include "vyx/3d/vegetable_vertex_program.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/3d/vertex_program.h"
#include "vyx/3d/water_shape.h"
#include "vyx/misc/debug.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

using Code = CGLVertexProgramCode;
using Vec = std::array<float, 4>;
constexpr uint16 Size = 64;
constexpr float Inf = std::numeric_limits<float>::infinity();

// ---------------------------------------------------------------------------------------------
// A reference evaluator of parsed programs.

struct CReference
{
	Vec V[Code::NumInputs] = {};
	const float* C = nullptr;
	Vec R[Code::NumTemporaries] = {};
	Vec O[Code::NumOutputs] = {};
	int A0 = 0;

	Vec read(const Code::COperand& op) const
	{
		Vec base = {0, 0, 0, 0};
		if (op.File == Code::Input)
			base = V[op.Index];
		else if (op.File == Code::Temporary)
			base = R[op.Index];
		else
		{
			int i = op.Relative ? A0 + op.Index : op.Index;
			if (i >= 0 && i < int(Code::NumConstants))
				base = {C[i * 4], C[i * 4 + 1], C[i * 4 + 2], C[i * 4 + 3]};
		}
		Vec r;
		for (int k = 0; k < 4; ++k)
			r[k] = op.Negate ? -base[op.Swizzle[k]] : base[op.Swizzle[k]];
		return r;
	}

	static Vec all(float x) { return {x, x, x, x}; }

	void run(const Code& code)
	{
		for (Vec& o : O)
			o = {0, 0, 0, 1};
		O[Code::FOGC] = {0, 0, 0, 0};
		O[Code::PSIZ] = {1, 0, 0, 0};
		for (const Code::CInstruction& ins : code.Instructions)
		{
			Vec a = read(ins.Src[0]), b = read(ins.Src[1]), c = read(ins.Src[2]), t{};
			switch (ins.Op)
			{
				case Code::ARL:
					A0 = int(std::floor(a[0]));
					continue;
				case Code::MOV:
					t = a;
					break;
				case Code::MUL:
					for (int k = 0; k < 4; ++k)
						t[k] = a[k] * b[k];
					break;
				case Code::ADD:
					for (int k = 0; k < 4; ++k)
						t[k] = a[k] + b[k];
					break;
				case Code::MAD:
					for (int k = 0; k < 4; ++k)
						t[k] = a[k] * b[k] + c[k];
					break;
				case Code::RCP:
					t = all(a[0] == 0 ? std::copysign(Inf, a[0]) : 1 / a[0]);
					break;
				case Code::RSQ:
					t = all(a[0] == 0 ? Inf : 1 / std::sqrt(std::fabs(a[0])));
					break;
				case Code::DP3:
					t = all(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
					break;
				case Code::DP4:
					t = all(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]);
					break;
				case Code::DST:
					t = {1, a[1] * b[1], a[2], b[3]};
					break;
				case Code::MIN:
					for (int k = 0; k < 4; ++k)
						t[k] = std::min(a[k], b[k]);
					break;
				case Code::MAX:
					for (int k = 0; k < 4; ++k)
						t[k] = std::max(a[k], b[k]);
					break;
				case Code::SLT:
					for (int k = 0; k < 4; ++k)
						t[k] = a[k] < b[k] ? 1.f : 0.f;
					break;
				case Code::SGE:
					for (int k = 0; k < 4; ++k)
						t[k] = a[k] >= b[k] ? 1.f : 0.f;
					break;
				case Code::EXP:
				{
					float f = std::floor(a[0]);
					t = {std::exp2(f), a[0] - f, std::exp2(a[0]), 1};
					break;
				}
				case Code::LOG:
				{
					float x = std::fabs(a[0]);
					if (x == 0)
						t = {-Inf, 1, -Inf, 1};
					else
					{
						int e = 0;
						float m = std::frexp(x, &e);
						t = {float(e - 1), m * 2, std::log2(x), 1};
					}
					break;
				}
				case Code::LIT:
				{
					float x = std::max(a[0], 0.f), y = std::max(a[1], 0.f), w = std::clamp(a[3], -128.f, 128.f);
					float p = y > 0 ? std::exp2(w * std::log2(y)) : w == 0 ? 1.f : w > 0 ? 0.f : Inf;
					t = {1, x, x > 0 ? p : 0.f, 1};
					break;
				}
				default:
					break;
			}
			Vec& d = ins.Dest.File == Code::Output ? O[ins.Dest.Index] : R[ins.Dest.Index];
			for (int k = 0; k < 4; ++k)
				if (ins.Dest.Mask & (1 << k))
					d[k] = t[k];
		}
	}
};

bool close(float got, float want)
{
	if (std::isinf(want))
		return got == want;
	return std::fabs(got - want) <= 1e-4f * std::max(1.f, std::fabs(want));
}

// ---------------------------------------------------------------------------------------------
// A driver with a context and a 64x64 off-screen frame; an orthographic box of [-1, 1] looking
// down +Y from the origin.

class OpenGLShaders : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(Driver->init(0, nullptr) || !Driver->hasContext());
		if (!Driver->hasContext())
			GTEST_SKIP() << "EGL makes no OpenGL 3.3 context on this machine";
		ASSERT_TRUE(Driver->setDisplay(0, CDisplayMode(Size, Size, 32, true, true), false, false));
		ASSERT_TRUE(Driver->activate());
		Driver->setFrustum(-1, 1, -1, 1, 1, 10, false);
		Driver->setupViewMatrix(CMatrix());
		Driver->setupModelMatrix(CMatrix());
		Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
		Driver->clearZBuffer(1);
	}
	void TearDown() override
	{
		Driver->activeVertexProgram(nullptr);
		Driver->release();
	}

	CRGBA pixel(uint32 x, uint32 y)
	{
		CBitmap frame;
		EXPECT_TRUE(Driver->getBuffer(frame));
		return frame.getPixelColor(sint32(x), sint32(y));
	}

	// A quad over the whole view at depth 2: texture coordinates 0 and 1 (u right, v down), a
	// tangent of the second set, a colour, normals towards the camera.
	static void quad(CVertexBuffer& vb, CRGBA color = CRGBA(255, 255, 255, 255), uint32 sets = 2)
	{
		uint32 format = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::PrimaryColorFlag;
		for (uint32 t = 0; t < sets; ++t)
			format |= CVertexBuffer::TexCoord0Flag << t;
		vb.setVertexFormat(format);
		vb.setNumVertices(4);
		CVertexBufferReadWrite rw;
		vb.lock(rw);
		const float corners[4][4] = {{-1, -1, 0, 1}, {1, -1, 1, 1}, {1, 1, 1, 0}, {-1, 1, 0, 0}};
		for (uint i = 0; i < 4; ++i)
		{
			rw.setVertexCoord(i, corners[i][0], 2, corners[i][1]);
			rw.setNormalCoord(i, CVector(0, -1, 0));
			rw.setColor(i, color);
			for (uint32 t = 0; t < sets; ++t)
				rw.setTexCoord(i, uint8(t), corners[i][2], corners[i][3]);
		}
	}

	void drawQuad(CVertexBuffer& vb, CMaterial& mat)
	{
		ASSERT_TRUE(Driver->activeVertexBuffer(vb));
		ASSERT_TRUE(Driver->renderRawQuads(mat, 0, 1));
	}

	// The program compiled and made active.
	CSmartPtr<CVertexProgram> program(const std::string& text)
	{
		CSmartPtr<CVertexProgram> vp = new CVertexProgram(text.c_str());
		EXPECT_TRUE(Driver->activeVertexProgram(vp)) << text;
		return vp;
	}

	VXMISC::CSmartPtr<CDriverGL> Driver = new CDriverGL;
};

// A texture of RGBA pixels, given row by row from the top.
CSmartPtr<CTextureMem> texture(uint32 width, uint32 height, const std::vector<CRGBA>& pixels)
{
	uint8* data = new uint8[width * height * 4];
	for (size_t i = 0; i < pixels.size(); ++i)
		data[i * 4] = pixels[i].R, data[i * 4 + 1] = pixels[i].G, data[i * 4 + 2] = pixels[i].B,
		         data[i * 4 + 3] = pixels[i].A;
	CSmartPtr<CTextureMem> tex = new CTextureMem(data, width * height * 4, true, false, width, height, CBitmap::RGBA);
	tex->setFilterMode(ITexture::Nearest, ITexture::NearestMipMapOff);
	tex->setWrapS(ITexture::Clamp);
	tex->setWrapT(ITexture::Clamp);
	return tex;
}

// A texture of one offset (du, dv) everywhere, as signed bytes.
CSmartPtr<CTextureMem> offsets(sint8 du, sint8 dv)
{
	const uint32 n = 4;
	uint8* data = new uint8[n * n * 2];
	for (uint32 i = 0; i < n * n; ++i)
		data[i * 2] = uint8(du), data[i * 2 + 1] = uint8(dv);
	CSmartPtr<CTextureMem> tex = new CTextureMem(data, n * n * 2, true, false, n, n, CBitmap::DsDt);
	tex->setFilterMode(ITexture::Nearest, ITexture::NearestMipMapOff);
	tex->setUploadFormat(ITexture::DsDt);
	return tex;
}

// Eight columns of eight colours across a 64-texel texture.
CSmartPtr<CTextureMem> columns()
{
	static const CRGBA Colors[8] = {CRGBA(255, 0, 0, 255),     CRGBA(0, 255, 0, 255),    CRGBA(0, 0, 255, 255),
	                                CRGBA(255, 255, 0, 255),   CRGBA(0, 255, 255, 255),  CRGBA(255, 0, 255, 255),
	                                CRGBA(128, 128, 128, 255), CRGBA(255, 255, 255, 255)};
	std::vector<CRGBA> pixels;
	for (uint32 y = 0; y < 4; ++y)
		for (uint32 x = 0; x < 64; ++x)
			pixels.push_back(Colors[x / 8]);
	return texture(64, 4, pixels);
}

void expectNear(CRGBA got, CRGBA want, int tolerance = 2)
{
	EXPECT_NEAR(got.R, want.R, tolerance);
	EXPECT_NEAR(got.G, want.G, tolerance);
	EXPECT_NEAR(got.B, want.B, tolerance);
	EXPECT_NEAR(got.A, want.A, tolerance);
}

// The position through the tracked model-view-projection, as the engine's programs write it.
const char* const Transform = "DP4 o[HPOS].x, c[0], v[0];\nDP4 o[HPOS].y, c[1], v[0];\n"
                              "DP4 o[HPOS].z, c[2], v[0];\nDP4 o[HPOS].w, c[3], v[0];\n";

// ---------------------------------------------------------------------------------------------

// Each instruction, swizzle, mask, negation and relative read, run on the GL for two vertices and
// read back, equals the reference evaluator of the parsed program; a few values are also known.
TEST_F(OpenGLShaders, RunsEveryInstructionAsTheReferenceEvaluator)
{
	float constants[Code::NumConstants * 4];
	for (uint32 i = 0; i < Code::NumConstants; ++i)
	{
		const Vec c = {float(i), -0.5f * float(i), 1.f / float(i + 1), 0.25f * float(i) - 2};
		Driver->setProgramConstant4f(0, i, c[0], c[1], c[2], c[3]);
	}
	// c[40]: a LIT input whose exponent is clamped; c[41]: a zero base.
	Driver->setProgramConstant4f(0, 40, 0.5f, 0.99f, 0, 200);
	Driver->setProgramConstant4f(0, 41, 1, 0, 0, 0);
	Driver->getVertexProgramConstants(constants);

	struct CCase
	{
		const char* Body;
		// One value worked out by hand from the instruction's definition: output, component, value.
		uint32 Output;
		uint32 Component;
		float Value;
	};
	const uint32 T0 = Code::TEX0, T1 = Code::TEX0 + 1;
	const CCase cases[] = {
	    {"MOV o[COL0], v[3];", Code::COL0, 2, -3},
	    {"MUL o[TEX0], v[0], c[5];", T0, 1, -5},
	    {"ADD R0, v[0], -c[3];\nMOV o[TEX1], R0;", T1, 0, -2},
	    {"MAD o[TEX2], v[0].xxyy, c[7].wzyx, -v[2];", Code::TEX0 + 2, 2, -5},
	    {"RCP o[TEX0].x, v[0].y;\nRCP o[TEX0].y, c[0].x;", T0, 1, Inf},
	    {"RCP o[TEX0], -c[0].x;", T0, 0, -Inf},
	    {"RSQ o[TEX0], -v[0].w;\nRSQ o[TEX1], c[0].x;", T1, 3, Inf},
	    {"DP3 o[TEX0], v[0], v[2];\nDP4 o[TEX1], v[0], c[9];", T0, 0, -5.2f},
	    {"DST o[TEX0], v[2], v[8];", T0, 0, 1},
	    {"MIN o[TEX0], v[0], v[8];\nMAX o[TEX1], v[0], -v[8];", T1, 0, 1.5f},
	    {"SLT o[TEX0], v[0], v[8].yyyy;\nSGE o[TEX1], v[8], v[2];\nSGE o[TEX2], v[0], v[0];", Code::TEX0 + 2, 3, 1},
	    {"EXP o[TEX0], v[8].y;\nLOG o[TEX1], v[8].x;\nLOG o[TEX2], c[0].x;", Code::TEX0 + 2, 0, -Inf},
	    {"LIT o[TEX0], c[40];\nLIT o[TEX1], -c[40];\nLIT o[TEX2], c[41];", T0, 2, std::pow(0.99f, 128.f)},
	    {"MOV o[TEX0].xz, v[0];\nMOV o[TEX0].yw, -v[8];\nMOV o[TEX1], v[0].z;", T0, 1, -2.5f},
	    {"ARL A0.x, v[8].x;\nMOV o[TEX0], c[A0.x + 10];\nMOV o[TEX1], c[A0.x - 1];\nMOV o[TEX2], c[A0.x];", T0, 0, 8},
	    {"# a comment\nMOV R11, v[2]; # and another\nADD o[TEX3], R11, R11.wzyx;", Code::TEX0 + 3, 1, -1.6f},
	    {"MOV o[TEX0], v[OPOS];\nMOV o[TEX1], v[NRML];\nMOV o[TEX2], v[TEX0];\nMOV o[TEX3], v[WGHT];", T0, 3, 4},
	    {"MOV o[HPOS], v[0];\nMOV o[COL1], v[3];\nMOV o[BFC0], v[2];\nMOV o[BFC1], v[8];\nMOV o[FOGC], v[0].z;\n"
	     "MOV o[PSIZ], v[3].w;\nMOV o[TEX7], v[15];\nMOV o[TEX4], v[6];",
	     Code::TEX0 + 7, 1, 22.5f},
	};
	// Two vertices: the second reads past both ends of the registers through A0.x.
	Vec inputs[2][Code::NumInputs] = {};
	for (uint32 n = 0; n < 2; ++n)
		for (uint32 i = 0; i < Code::NumInputs; ++i)
			inputs[n][i] = {0.5f * float(i) - 1 + float(n), float(i * i) * 0.1f, -float(i) - 0.5f * float(n), 1};
	inputs[0][0] = {1, 2, 3, 4};
	inputs[0][8] = {-1.5f, 2.5f, 0, -3};
	inputs[1][8] = {94.2f, -0.75f, 8, 8};
	std::vector<CVector4> in;
	for (auto& vertex : inputs)
		for (const Vec& v : vertex)
			in.emplace_back(v[0], v[1], v[2], v[3]);

	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Body);
		std::string text = std::string("!!VP1.0\n") + c.Body + "\nEND\n";
		CSmartPtr<CVertexProgram> vp = new CVertexProgram(text.c_str());
		ASSERT_TRUE(Driver->compileVertexProgram(vp));
		auto* record = dynamic_cast<CProgramDrvInfosGL*>(vp->m_DrvInfo.get());
		ASSERT_NE(record, nullptr);
		std::vector<CVector4> out;
		ASSERT_TRUE(Driver->runVertexProgram(*vp, in, out));
		ASSERT_EQ(out.size(), 2u * Code::NumOutputs);
		for (uint32 n = 0; n < 2; ++n)
		{
			CReference ref;
			std::copy(std::begin(inputs[n]), std::end(inputs[n]), ref.V);
			ref.C = constants;
			ref.run(record->Code);
			for (uint32 o = 0; o < Code::NumOutputs; ++o)
			{
				const CVector4& g = out[n * Code::NumOutputs + o];
				const float got[4] = {g.x, g.y, g.z, g.w};
				for (uint32 k = 0; k < 4; ++k)
				{
					EXPECT_TRUE(close(got[k], ref.O[o][k]))
					    << "vertex " << n << " o[" << Code::outputName(o) << "]."
					    << "xyzw"[k] << ": " << got[k] << " against " << ref.O[o][k];
				}
			}
			if (n == 0 && c.Output != ~0u)
			{
				EXPECT_TRUE(close(ref.O[c.Output][c.Component], c.Value)) << ref.O[c.Output][c.Component];
			}
		}
	}
}

// Text that is not a program fails with one line naming the program, the line and the reason;
// nothing is compiled and the engine may take its other path.
TEST_F(OpenGLShaders, RefusesTextThatDoesNotParse)
{
	const struct
	{
		const char* Text;
		uint32 Line;
		const char* Reason;
	} cases[] = {
	    {"MOV o[COL0], v[3];\nEND", 1, "!!VP1.0"},
	    {"!!VP1.0\nMOV o[COL0], v[3];\n", 3, "END"},
	    {"!!VP1.0\nFOO R0, v[0];\nEND", 2, "FOO"},
	    {"!!VP1.0\nMOV R12, v[0];\nEND", 2, "R12"},
	    {"!!VP1.0\nMOV R0, c[96];\nEND", 2, "c[96]"},
	    {"!!VP1.0\nMOV R0, v[16];\nEND", 2, "v[16]"},
	    {"!!VP1.0\nMOV R0, v[0].xy;\nEND", 2, "swizzle"},
	    {"!!VP1.0\nMOV R0.yx, v[0];\nEND", 2, "order"},
	    {"!!VP1.0\nMOV R0, v[0].q;\nEND", 2, "component"},
	    {"!!VP1.0\nMOV R0, v[0]\nEND", 3, "';'"},
	    {"!!VP1.0\nMOV v[0], R0;\nEND", 2, "written"},
	    {"!!VP1.0\nMOV R0, o[HPOS];\nEND", 2, "read"},
	    {"!!VP1.0\nARL R0.x, v[0].x;\nEND", 2, "A0.x"},
	    {"!!VP1.0\nMOV o[XPOS], v[0];\nEND", 2, "XPOS"},
	    {"!!VP1.0\n\n# a comment\nMOV R0, c[A0.x + 64];\nEND", 4, "-64 to 63"},
	    {"!!VP1.0\nADD R0, v[0];\nEND", 2, "','"},
	};
	VXTEST::CRecordingDisplayer warnings("VP_WARNINGS");
	initDebugLogs();
	WarningLog->addDisplayer(&warnings);
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Text);
		Code code;
		uint32 line = 0;
		std::string reason;
		EXPECT_FALSE(code.parse(c.Text, std::strlen(c.Text), line, reason));
		EXPECT_EQ(line, c.Line);
		EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;

		CSmartPtr<IProgram::CSource> source = new IProgram::CSource;
		source->DisplayName = "test/bad";
		source->Profile = CVertexProgram::vyxvp;
		source->setSource(c.Text);
		CSmartPtr<CVertexProgram> vp = new CVertexProgram;
		vp->addSource(source);
		warnings.clear();
		EXPECT_FALSE(Driver->compileVertexProgram(vp));
		EXPECT_FALSE(Driver->activeVertexProgram(vp));
		EXPECT_EQ(vp->m_DrvInfo.get(), nullptr);
		ASSERT_EQ(warnings.Lines.size(), 2u);
		EXPECT_NE(warnings.Lines[0].Text.find("\"test/bad\""), std::string::npos) << warnings.Lines[0].Text;
		EXPECT_NE(warnings.Lines[0].Text.find("line " + std::to_string(c.Line) + ": " + reason), std::string::npos)
		    << warnings.Lines[0].Text;
	}
	WarningLog->removeDisplayer(&warnings);
	// Truncated anywhere, a good program fails cleanly or parses.
	std::string good = std::string("!!VP1.0\n") + Transform + "MOV o[COL0], c[A0.x + 3];\nEND\n";
	for (size_t n = 0; n + 1 < good.size(); ++n)
	{
		Code code;
		uint32 line = 0;
		std::string reason;
		EXPECT_FALSE(code.parse(good.data(), n, line, reason)) << n;
	}
}

TEST_F(OpenGLShaders, AProgramWhoseTranslationTheGLRefusesFailsToCompile)
{
	VXTEST::CRecordingDisplayer warnings("VP_GL_WARNINGS");
	initDebugLogs();
	WarningLog->addDisplayer(&warnings);
	Driver->VertexStageFilter = [](std::string& stage) { stage += "this is no shading language\n"; };
	CSmartPtr<CVertexProgram> vp = new CVertexProgram("!!VP1.0\nMOV o[HPOS], v[0];\nEND\n");
	EXPECT_FALSE(Driver->compileVertexProgram(vp));
	EXPECT_EQ(vp->m_DrvInfo.get(), nullptr);
	Driver->VertexStageFilter = nullptr;
	EXPECT_TRUE(Driver->compileVertexProgram(vp));
	WarningLog->removeDisplayer(&warnings);
	ASSERT_EQ(warnings.Lines.size(), 1u);
	EXPECT_EQ(warnings.Lines[0].Text.rfind("OpenGL driver: a vertex program does not compile: ", 0), 0u)
	    << warnings.Lines[0].Text;
}

// The registers are shared by all programs; matrix rows follow the current matrices until they are
// written again, in each of the four transforms; the fog row gives the eye distance.
TEST_F(OpenGLShaders, TracksMatricesAndTheFogRowInTheRegisters)
{
	EXPECT_FALSE(Driver->hasPerProgramConstants());
	CMatrix model, view;
	model.setRot(CVector(1, 0, 0.2f), CVector(0, 2, 0), CVector(0, 0, 1.3f));
	model.setPos(CVector(0.5f, 3, -1));
	view.setPos(CVector(0.25f, -1, 0));
	Driver->setupModelMatrix(model);
	Driver->setupViewMatrix(view);
	for (uint32 t = 0; t < 4; ++t)
		Driver->setProgramConstantMatrix(0, 10 + 4 * t, IDriver::ModelView, t);
	Driver->setProgramConstantMatrix(0, 0, IDriver::ModelViewProjection, IDriver::Identity);
	Driver->setProgramConstantMatrix(0, 30, IDriver::Projection, IDriver::Identity);
	Driver->setProgramConstantFog(0, 6);
	auto rows = [&](uint32 index)
	{
		float c[Code::NumConstants * 4];
		Driver->getVertexProgramConstants(c);
		CMatrix m;
		float e[16];
		for (uint32 r = 0; r < 4; ++r)
			for (uint32 k = 0; k < 4; ++k)
				e[k * 4 + r] = c[(index + r) * 4 + k];
		m.set(e);
		return m;
	};
	auto expectMatrix = [](const CMatrix& got, const CMatrix& want)
	{
		for (int i = 0; i < 16; ++i)
			EXPECT_NEAR(got.get()[i], want.get()[i], 1e-4f) << i;
	};
	for (int pass = 0; pass < 2; ++pass)
	{
		SCOPED_TRACE(pass);
		CMatrix modelView = view;
		modelView *= model;
		CMatrix inverse = modelView.inverted(), transposed = modelView, inverseTransposed = inverse;
		transposed.transpose();
		inverseTransposed.transpose();
		expectMatrix(rows(10), modelView);
		expectMatrix(rows(14), inverse);
		expectMatrix(rows(18), transposed);
		expectMatrix(rows(22), inverseTransposed);
		CMatrix mvp = rows(30);
		mvp *= modelView;
		expectMatrix(rows(0), mvp);
		// The fog row dotted with a point gives its depth along the view.
		float c[Code::NumConstants * 4];
		Driver->getVertexProgramConstants(c);
		CVector p(0.3f, 0.7f, -0.2f), eye = modelView.mulPoint(p);
		EXPECT_NEAR(c[24] * p.x + c[25] * p.y + c[26] * p.z + c[27], eye.y, 1e-4f);
		// The matrices change: the registers follow.
		model.setPos(CVector(-2, 5, 1));
		view.setRot(CVector(0, 1, 0), CVector(-1, 0, 0), CVector(0, 0, 1));
		Driver->setupModelMatrix(model);
		Driver->setupViewMatrix(view);
	}
	// A register written holds its value from then on; the rows next to it still follow.
	Driver->setProgramConstant4f(0, 11, 1, 2, 3, 4);
	Driver->setupModelMatrix(CMatrix());
	float c[Code::NumConstants * 4];
	Driver->getVertexProgramConstants(c);
	EXPECT_EQ(c[44], 1);
	EXPECT_EQ(c[47], 4);
	EXPECT_NEAR(c[40], view.get()[0], 1e-5f);
}

// A program transforming its positions and passing its vertex colours draws what the fixed path
// draws; its fog coordinate replaces the eye distance, and the fragment stage is the material's.
TEST_F(OpenGLShaders, DrawsThroughAProgramLinkedWithTheMaterialsStages)
{
	CVertexBuffer vb("quad");
	quad(vb, CRGBA(200, 100, 50, 255));
	CMaterial mat;
	mat.initUnlit();
	CSmartPtr<CTextureMem> tex = columns();
	mat.setTexture(0, tex);
	CBitmap fixed, programmed;
	Driver->setProgramConstantMatrix(0, 0, IDriver::ModelViewProjection, IDriver::Identity);
	drawQuad(vb, mat);
	ASSERT_TRUE(Driver->getBuffer(fixed));
	CSmartPtr<CVertexProgram> vp =
	    program(std::string("!!VP1.0\n") + Transform + "MOV o[COL0], v[3];\nMOV o[TEX0], v[8];\nEND");
	Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
	drawQuad(vb, mat);
	ASSERT_TRUE(Driver->getBuffer(programmed));
	for (uint32 x = 2; x < Size; x += 8)
		expectNear(programmed.getPixelColor(x, 30), fixed.getPixelColor(x, 30));
	expectNear(programmed.getPixelColor(3, 30), CRGBA(200, 0, 0, 255));

	// Fog by the program's own coordinate: c[6] gives 5 everywhere, halfway through a fog from 0 to 10.
	Driver->setProgramConstant4f(0, 6, 0, 0, 0, 5);
	CSmartPtr<CVertexProgram> fogged =
	    program(std::string("!!VP1.0\n") + Transform +
	            "MOV o[COL0], v[3];\nMOV o[TEX0], v[8];\nDP4 o[FOGC].x, c[6], v[0];\nEND");
	Driver->enableFog(true);
	Driver->setupFog(0, 10, CRGBA(0, 0, 255, 255));
	drawQuad(vb, mat);
	Driver->enableFog(false);
	expectNear(pixel(3, 30), CRGBA(100, 0, 128, 255));
	// A back colour is taken for faces seen from behind.
	mat.setTexture(0, nullptr);
	mat.setDoubleSided(true);
	CSmartPtr<CVertexProgram> flipped =
	    program("!!VP1.0\nDP4 o[HPOS].x, -c[0], v[0];\nDP4 o[HPOS].y, c[1], v[0];\nDP4 o[HPOS].z, c[2], v[0];\n"
	            "DP4 o[HPOS].w, c[3], v[0];\nMOV o[COL0], v[3];\nMOV o[BFC0], c[7];\nEND");
	Driver->setProgramConstant4f(0, 7, 0, 1, 0, 1);
	drawQuad(vb, mat);
	expectNear(pixel(30, 30), CRGBA(0, 255, 0, 255));
	EXPECT_TRUE(Driver->activeVertexProgram(nullptr));
	drawQuad(vb, mat);
	expectNear(pixel(30, 30), CRGBA(200, 100, 50, 255));
}

// The engine's own programs are in the language: every variant compiles here.
TEST_F(OpenGLShaders, CompilesTheEnginesPrograms)
{
	for (uint32 i = 0; i < CMeshVPPerPixelLight::NumVp; ++i)
	{
		CSmartPtr<CVertexProgramPerPixelLight> vp = new CVertexProgramPerPixelLight(i);
		EXPECT_TRUE(Driver->compileVertexProgram(vp)) << i;
	}
	for (uint32 lights = 0; lights < 4; ++lights)
		for (bool specular : {false, true})
			for (bool normalize : {false, true})
			{
				CSmartPtr<CVertexProgramWindTree> vp = new CVertexProgramWindTree(lights, specular, normalize);
				EXPECT_TRUE(Driver->compileVertexProgram(vp)) << lights << specular << normalize;
			}
	// The landscape's, the vegetables' and the water's: each compiles and runs on a vertex.
	std::vector<CSmartPtr<CVertexProgram>> others;
	for (int type : {CLandscapeVBAllocator::Far0, CLandscapeVBAllocator::Far1, CLandscapeVBAllocator::Tile})
		for (bool lightmap : {false, true})
			others.push_back(new CVertexProgramLandscape(type, lightmap));
	for (uint32 pass = 0; pass < VX3D_VEGETABLE_NRDRPASS; ++pass)
		for (bool fog : {false, true})
			others.push_back(new CVertexProgramVeget(pass, fog));
	for (bool diffuse : {false, true})
		others.push_back(new CVertexProgramWaterVPNoWave(diffuse));
	ASSERT_EQ(others.size(), 18u);
	const std::vector<CVector4> vertex(Code::NumInputs, CVector4(0.25f, 0.5f, 0.75f, 1));
	for (size_t i = 0; i < others.size(); ++i)
	{
		ASSERT_TRUE(Driver->compileVertexProgram(others[i])) << i;
		std::vector<CVector4> out;
		EXPECT_TRUE(Driver->runVertexProgram(*others[i], vertex, out)) << i;
		EXPECT_EQ(out.size(), size_t(Code::NumOutputs)) << i;
	}
}

// Per-pixel lighting: the strongest light by the light vector of output 0 against a flat normal,
// the vertex colour of the others, times stage 0 through output 1; specular by output 2 for the
// specular shader only. A surface lit at 60 degrees shows half the diffuse colour.
TEST_F(OpenGLShaders, LightsPerPixelByTheLightAndHalfVectors)
{
	EXPECT_TRUE(Driver->supportPerPixelLighting(true));
	EXPECT_TRUE(Driver->supportPerPixelLighting(false));
	CVertexBuffer vb("quad");
	quad(vb, CRGBA(20, 40, 0, 255));
	CSmartPtr<CTextureMem> tex = columns();
	Driver->setProgramConstantMatrix(0, 0, IDriver::ModelViewProjection, IDriver::Identity);
	// The light 60 degrees off the normal, the half vector along it.
	Driver->setProgramConstant4f(0, 4, std::sqrt(3.f) / 2, 0, 0.5f, 0);
	Driver->setProgramConstant4f(0, 5, 0, 0, 1, 0);
	CSmartPtr<CVertexProgram> vp = program(std::string("!!VP1.0\n") + Transform +
	                                       "MOV o[TEX0], c[4];\nMOV o[TEX1], v[8];\nMOV o[TEX2], c[5];\n"
	                                       "MOV o[COL0], v[3];\nEND");
	for (CMaterial::TShader shader : {CMaterial::PerPixelLightingNoSpecular, CMaterial::PerPixelLighting})
	{
		CMaterial mat;
		mat.initUnlit();
		mat.setShader(shader);
		mat.setTexture(0, tex);
		Driver->preparePerPixelLighting(CRGBA(200, 160, 100, 255), CRGBA(0, 0, 60, 255), 8);
		drawQuad(vb, mat);
		// Column 7 is white, column 0 red.
		const int blue = shader == CMaterial::PerPixelLighting ? 60 : 0;
		expectNear(pixel(60, 30), CRGBA(120, 120, uint8(50 + blue), 255));
		expectNear(pixel(3, 30), CRGBA(120, 0, uint8(blue), 255));
	}
	// Without a program the per-pixel shader draws as the normal one.
	Driver->activeVertexProgram(nullptr);
	CMaterial mat;
	mat.initUnlit();
	mat.setShader(CMaterial::PerPixelLighting);
	mat.setTexture(0, tex);
	EXPECT_EQ(Driver->programKeyOf(mat).Shader, uint8(CMaterial::Normal));
}

// Cloud: alpha = (stage 0 x vertex alpha + stage 1 x (1 - vertex alpha)) x the material's alpha,
// the colour the material's.
TEST_F(OpenGLShaders, MixesCloudDensitiesByTheVertexAlpha)
{
	EXPECT_TRUE(Driver->supportCloudRenderPath());
	CSmartPtr<CTextureMem> dense = texture(1, 1, {CRGBA(0, 0, 0, 200)}), thin = texture(1, 1, {CRGBA(0, 0, 0, 40)});
	CMaterial mat;
	mat.initUnlit();
	mat.setShader(CMaterial::Cloud);
	mat.setTexture(0, dense);
	mat.setTexture(1, thin);
	mat.setColor(CRGBA(250, 200, 150, 128));
	mat.setBlend(false);
	for (uint8 vertexAlpha : {255, 64, 0})
	{
		SCOPED_TRACE(int(vertexAlpha));
		CVertexBuffer vb("quad");
		quad(vb, CRGBA(255, 255, 255, vertexAlpha));
		drawQuad(vb, mat);
		float a = vertexAlpha / 255.f;
		float alpha = (200 / 255.f * a + 40 / 255.f * (1 - a)) * 128 / 255.f;
		expectNear(pixel(30, 30), CRGBA(250, 200, 150, uint8(std::lround(alpha * 255))));
	}
}

// Water: stage 0's offsets move stage 1's lookup, both move stage 2's environment map, stage 3's
// colour map modulates. Flat offsets draw the environment map as the plain stages do.
TEST_F(OpenGLShaders, OffsetsTheWaterEnvironmentMapByItsTwoBumpMaps)
{
	EXPECT_TRUE(Driver->supportWaterShader());
	CVertexBuffer vb("quad");
	quad(vb, CRGBA(255, 255, 255, 255), 4);
	CSmartPtr<CTextureMem> env = columns(), color = texture(1, 1, {CRGBA(128, 255, 255, 255)});
	CBitmap plain, flat;
	CMaterial normal;
	normal.initUnlit();
	normal.setTexture(0, env);
	normal.setTexture(1, color);
	drawQuad(vb, normal);
	ASSERT_TRUE(Driver->getBuffer(plain));

	CMaterial water;
	water.initUnlit();
	water.setShader(CMaterial::Water);
	CSmartPtr<CTextureMem> none = offsets(0, 0);
	water.setTexture(0, none);
	water.setTexture(1, none);
	water.setTexture(2, env);
	water.setTexture(3, color);
	Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
	drawQuad(vb, water);
	ASSERT_TRUE(Driver->getBuffer(flat));
	for (uint32 x = 2; x < Size; x += 4)
		expectNear(flat.getPixelColor(x, 20), plain.getPixelColor(x, 20));
	// Offsets of an eighth of the width on each bump map move the environment map by a quarter.
	const float eighth[4] = {0.25f, 0, 0, 0.25f};
	Driver->setBumpEnvMatrix(0, eighth);
	Driver->setBumpEnvMatrix(1, eighth);
	CSmartPtr<CTextureMem> half = offsets(64, 0);
	water.setTexture(0, half);
	water.setTexture(1, half);
	drawQuad(vb, water);
	// Column 2 (blue) of the map shows at column 0 of the frame, by the colour map.
	expectNear(pixel(4, 20), CRGBA(0, 0, 255, 255), 3);
	const float identity[4] = {1, 0, 0, 1};
	Driver->setBumpEnvMatrix(0, identity);
	Driver->setBumpEnvMatrix(1, identity);
}

// Bump mapping: a stage of operator BumpEnvMap moves the next stage's lookup by its texel times
// its matrix; under addressing modes 1 and 4 the offset texture moves the next stage by the offset
// matrix. Texel (0.5, 0) through (0.25, 0, 0, 0.25) moves a lookup by an eighth of the width; both
// paths give the same pixels.
TEST_F(OpenGLShaders, MovesLookupsByBumpAndOffsetTextures)
{
	EXPECT_TRUE(Driver->supportBumpEnvMap());
	EXPECT_TRUE(Driver->isBumpEnvMapSupportedAtStage(0));
	EXPECT_FALSE(Driver->isBumpEnvMapSupportedAtStage(Driver->getNumTextureStages() - 1));
	EXPECT_TRUE(Driver->supportTextureAddrMode(CMaterial::FetchTexture));
	EXPECT_TRUE(Driver->supportTextureAddrMode(CMaterial::OffsetTexture));
	EXPECT_FALSE(Driver->supportTextureAddrMode(CMaterial::DotProduct));
	CVertexBuffer vb("quad");
	quad(vb, CRGBA(255, 255, 128, 255));
	CSmartPtr<CTextureMem> map = columns(), bump = offsets(64, 0);
	const float m[4] = {0.25f, 0, 0, 0.25f};

	CMaterial byOperator;
	byOperator.initUnlit();
	byOperator.setTexture(0, bump);
	byOperator.texEnvOpRGB(0, CMaterial::BumpEnvMap);
	byOperator.setTexture(1, map);
	byOperator.texEnvOpRGB(1, CMaterial::Modulate);
	byOperator.texEnvArg0RGB(1, CMaterial::Texture, CMaterial::SrcColor);
	byOperator.texEnvArg1RGB(1, CMaterial::Diffuse, CMaterial::SrcColor);
	Driver->setBumpEnvMatrix(0, m);
	drawQuad(vb, byOperator);
	CBitmap first, second;
	ASSERT_TRUE(Driver->getBuffer(first));
	// Frame column 4 (texture 0.0625 + 0.126) reads map column 1 (green).
	expectNear(first.getPixelColor(4, 30), CRGBA(0, 255, 0, 255));
	expectNear(first.getPixelColor(60, 30), CRGBA(255, 255, 128, 255));

	CMaterial byAddressing;
	byAddressing.initUnlit();
	byAddressing.setTexture(0, bump);
	byAddressing.texEnvOpRGB(0, CMaterial::Replace);
	byAddressing.setTexture(1, map);
	byAddressing.texEnvOpRGB(1, CMaterial::Modulate);
	byAddressing.texEnvArg1RGB(1, CMaterial::Diffuse, CMaterial::SrcColor);
	byAddressing.enableTexAddrMode(true);
	byAddressing.setTexAddressingMode(0, CMaterial::FetchTexture);
	byAddressing.setTexAddressingMode(1, CMaterial::OffsetTexture);
	const float none[4] = {0, 0, 0, 0};
	Driver->setBumpEnvMatrix(0, none);
	Driver->setOffsetAddrModeMatrix(1, m);
	Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
	drawQuad(vb, byAddressing);
	ASSERT_TRUE(Driver->getBuffer(second));
	for (uint32 x = 0; x < Size; ++x)
		expectNear(second.getPixelColor(x, 30), first.getPixelColor(x, 30));
	// Mode 0 leaves a stage off.
	byAddressing.setTexAddressingMode(1, CMaterial::TextureOff);
	byAddressing.setTexAddressingMode(0, CMaterial::TextureOff);
	drawQuad(vb, byAddressing);
	expectNear(pixel(4, 30), CRGBA(255, 255, 128, 255));
}

// Each programmed path answers false once its switch is off, so that tests draw both paths.
TEST_F(OpenGLShaders, SwitchesEachPathOff)
{
	Driver->Caps.VertexProgram = false;
	Driver->Caps.PerPixelLighting = Driver->Caps.PerPixelLightingSpecular = false;
	Driver->Caps.CloudRenderPath = false;
	Driver->Caps.WaterShader = false;
	Driver->Caps.BumpEnvMap = false;
	Driver->Caps.TextureAddrMode = false;
	EXPECT_FALSE(Driver->supportVertexProgram(CVertexProgram::vyxvp));
	EXPECT_FALSE(Driver->supportPerPixelLighting(true));
	EXPECT_FALSE(Driver->supportPerPixelLighting(false));
	EXPECT_FALSE(Driver->supportCloudRenderPath());
	EXPECT_FALSE(Driver->supportWaterShader());
	EXPECT_FALSE(Driver->supportBumpEnvMap());
	EXPECT_FALSE(Driver->isBumpEnvMapSupportedAtStage(0));
	EXPECT_FALSE(Driver->supportTextureAddrMode(CMaterial::OffsetTexture));
	CMaterial mat;
	mat.initUnlit();
	mat.setShader(CMaterial::PerPixelLighting);
	EXPECT_FALSE(mat.isSupportedByDriver(*Driver, false));
}

} // namespace
