// The OpenGL driver's vertex programs and their constants, bump and offset matrices and the
// per-pixel light.
#include "driver_opengl.h"

// Has to stand before the GL headers: glext.h declares functions such as glCreateShader as
// prototypes only when this is defined at the time it is read.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{
const char VertexProgramHeader[] = "!!VP1.0";

// Scales each byte to 0 to 1, the range GL colours use: 255 gives 1.0 and 51 gives 0.2.
void colorOf(CRGBA c, float out[4])
{
	out[0] = c.R / 255.f;
	out[1] = c.G / 255.f;
	out[2] = c.B / 255.f;
	out[3] = c.A / 255.f;
}
} // namespace

CProgramDrvInfosGL::CProgramDrvInfosGL(CDriverGL* drv, ItGPUPrgDrvInfoPtrList it, IProgram::CSource* source,
                                       uint32 serial)
    : CProgramDrvInfosBase(drv, it, source), GLOwner(drv), Serial(serial)
{
}

// The record calls back into its driver through a plain pointer, so it must be destroyed while
// that driver still exists.
CProgramDrvInfosGL::~CProgramDrvInfosGL()
{
	GLOwner->forgetVertexProgram(Serial);
}

// Needs a current GL context; callers run makeCurrent() first. Returns 0 after logging the reason
// under the name in `what`, and otherwise a shader object that the caller must delete.
uint32 compileShader(uint32 kind, const char* source, const char* what)
{
	GLuint shader = glCreateShader(GLenum(kind));
	glShaderSource(shader, 1, &source, nullptr);
	glCompileShader(shader);
	GLint ok = 0;
	glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
	if (!ok)
	{
		// Zero-filled and passed with one byte less, so the text stays terminated even when the
		// log is cut.
		char log[2048] = {};
		glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
		vxwarning("OpenGL driver: %s does not compile: %s", what, log);
		glDeleteShader(shader);
		return 0;
	}
	return shader;
}

bool CDriverGL::supportVertexProgram(uint32 profile) const
{
	return Caps.VertexProgram && profile == CVertexProgram::vyxvp;
}

bool CDriverGL::compileVertexProgram(CVertexProgram* program)
{
	note("compileVertexProgram");
	if (!program)
		return false;
	// A record owned by this driver means the program was compiled before, so a repeated call
	// returns without parsing again.
	if (auto* record = dynamic_cast<CProgramDrvInfosGL*>(program->m_DrvInfo.get()))
		if (record->GLOwner == this)
			return true;
	// The first variant of the profile; its text must parse.
	IProgram::CSource* source = nullptr;
	for (uint32 i = 0; i < program->getSourceNb() && !source; ++i)
	{
		IProgram::CSource* s = program->getSource(i);
		if (s && s->Profile == CVertexProgram::vyxvp && s->SourceText)
			source = s;
	}
	if (!source)
	{
		vxwarning("OpenGL driver: no variant of the program is a \"%s\" text", VertexProgramHeader);
		return false;
	}
	// Parsed into a local first: any failure below returns before m_DrvInfo is touched, so the
	// program keeps the record it had.
	CGLVertexProgramCode code;
	uint32 line = 0;
	std::string reason;
	if (!code.parse(source->SourceText, source->SourceLen, line, reason))
	{
		vxwarning("OpenGL driver: the vertex program \"%s\" does not compile: line %u: %s", source->DisplayName.c_str(),
		          line, reason.c_str());
		return false;
	}
	// The translation compiles now, so that a program the GL refuses gets its fallback at once.
	std::string stage = "#version 330 core\n" + code.glsl() + "void main()\n{\n\tvp();\n\tgl_Position = oHPOS;\n}\n";
	if (VertexStageFilter)
		VertexStageFilter(stage);
	if (!makeCurrent())
		return false;
	GLuint checked = compileShader(GL_VERTEX_SHADER, stage.c_str(), "a vertex program");
	if (!checked)
		return false;
	// The shader object was only the test. What stays is the parsed code in the record, from which
	// GLSL is written again when needed.
	glDeleteShader(checked);
	// A record of another driver goes: this driver compiles its own.
	if (IProgramDrvInfos* other = program->m_DrvInfo.get())
		delete other;
	// The record is constructed with an iterator to its own list entry, so an empty entry goes in
	// first and gets the pointer once the record exists.
	_GPUPrgDrvInfos.push_front(nullptr);
	auto* record = new CProgramDrvInfosGL(this, _GPUPrgDrvInfos.begin(), source, _NextProgramSerial++);
	record->Code = std::move(code);
	_GPUPrgDrvInfos.front() = record;
	program->m_DrvInfo = record;
	program->buildInfo(source);
	return true;
}

// Null when no program is active, when it has no record yet, or when its record belongs to another
// driver, so callers need one test only.
CProgramDrvInfosGL* CDriverGL::activeProgramRecord() const
{
	if (!_ActiveVertexProgram)
		return nullptr;
	auto* record = dynamic_cast<CProgramDrvInfosGL*>(_ActiveVertexProgram->m_DrvInfo.get());
	return record && record->GLOwner == this ? record : nullptr;
}

// Drops each linked program whose key holds this serial. One vertex program can appear in several
// entries, so the loop goes through the whole map.
void CDriverGL::forgetVertexProgram(uint32 serial)
{
	for (auto it = _Programs.begin(); it != _Programs.end();)
		if (it->first.VertexProgram == serial)
		{
			if (it->second.Name && makeCurrent())
			{
				// GL may hand a deleted name out again; a stale _CurrentProgram would then take a
				// new program for the one already in use.
				if (_CurrentProgram == it->second.Name)
					_CurrentProgram = 0;
				glDeleteProgram(it->second.Name);
			}
			// erase() returns the entry after the removed one. Incrementing the old iterator
			// instead would use an invalid one.
			it = _Programs.erase(it);
		}
		else
			++it;
}

void CDriverGL::setConstant(uint32 kind, uint32 index, const CVector4& v)
{
	CDriverBase::setConstant(kind, index, v);
	// Only kind 0 and registers 0 to 95 are stored here; the base class has been given the call in
	// either case.
	if (kind != 0 || index >= CGLVertexProgramCode::NumConstants)
		return;
	float* c = _VPConstants + index * 4;
	c[0] = v.x;
	c[1] = v.y;
	c[2] = v.z;
	c[3] = v.w;
	// A written register no longer follows a matrix.
	_VPTracking[index] = CTracking();
}

void CDriverGL::setProgramConstantMatrix(uint32 kind, uint32 index, uint32 matrix, uint32 transform)
{
	CDriverBase::setProgramConstantMatrix(kind, index, matrix, transform);
	if (kind != 0 || matrix >= NumMatrix || transform >= NumTransform)
		return;
	// Each row takes one register, and rows past the last register are dropped: index 94 sets rows
	// 0 and 1 in c[94] and c[95]. No values are computed yet; getVertexProgramConstants() does
	// that from the matrices of the moment.
	for (uint32 row = 0; row < 4 && index + row < CGLVertexProgramCode::NumConstants; ++row)
		_VPTracking[index + row] = CTracking{1, uint8(matrix), uint8(transform), uint8(row)};
}

void CDriverGL::setProgramConstantFog(uint32 kind, uint32 index)
{
	CDriverBase::setProgramConstantFog(kind, index);
	if (kind == 0 && index < CGLVertexProgramCode::NumConstants)
		_VPTracking[index] = CTracking{2, 0, 0, 0};
}

void CDriverGL::getVertexProgramConstants(float out[CGLVertexProgramCode::NumConstants * 4])
{
	// Tracked registers are replaced in `out` only. _VPConstants keeps the values last written,
	// and the matrices are worked out anew at each call.
	std::memcpy(out, _VPConstants, sizeof(_VPConstants));
	bool tracked = false;
	for (const CTracking& t : _VPTracking)
		tracked |= t.Kind != 0;
	if (!tracked)
		return;
	// Model-view in view space (x right, y ahead, z up), the projection from there.
	float modelView[16], projection[16], mvp[16];
	glMatrices(modelView, projection);
	CMatrix matrices[NumMatrix][NumTransform];
	// The matrix number of a tracked register indexes this array: 0 is model-view, 1 projection, 2
	// their product. It holds addresses, so mvp may be filled on the next line.
	const float* sources[NumMatrix] = {modelView, projection, mvp};
	multiplyMatrices(projection, modelView, mvp);
	bool made[NumMatrix][NumTransform] = {};
	for (uint32 i = 0; i < CGLVertexProgramCode::NumConstants; ++i)
	{
		const CTracking& t = _VPTracking[i];
		if (t.Kind == 0)
			continue;
		float* c = out + i * 4;
		if (t.Kind == 2)
		{
			// The eye distance: the view-space depth.
			for (uint32 k = 0; k < 4; ++k)
				c[k] = modelView[k * 4 + 1];
			continue;
		}
		CMatrix& m = matrices[t.Matrix][t.Transform];
		// Built once per pair of matrix and transform. The four registers of one tracked matrix
		// share the result, so an inverse is computed once and not four times.
		if (!made[t.Matrix][t.Transform])
		{
			m.set(sources[t.Matrix]);
			// InverseTranspose passes through both conditions: inverted here, then transposed
			// below.
			if (t.Transform == Inverse || t.Transform == InverseTranspose)
				m = m.inverted();
			if (t.Transform == Transpose || t.Transform == InverseTranspose)
				m.transpose();
			made[t.Matrix][t.Transform] = true;
		}
		const float* e = m.get();
		// The elements lie column after column, so a row is read in steps of four: row 2 comes
		// from elements 2, 6, 10 and 14.
		for (uint32 k = 0; k < 4; ++k)
			c[k] = e[k * 4 + t.Row];
	}
}

bool CDriverGL::preparePerPixelLighting(CRGBA diffuse, CRGBA specular, float shininess)
{
	// The colours and the shininess are stored even when the result is false; the result only
	// tells whether the hardware can use them.
	CDriverBase::preparePerPixelLighting(diffuse, specular, shininess);
	colorOf(diffuse, _PPDiffuse);
	colorOf(specular, _PPSpecular);
	_PPShininess = shininess;
	return Caps.PerPixelLighting;
}

bool CDriverGL::supportTextureAddrMode(uint32 mode) const
{
	return Caps.TextureAddrMode && (mode == CMaterial::FetchTexture || mode == CMaterial::OffsetTexture);
}

void CDriverGL::setOffsetAddrModeMatrix(uint32 stage, const float mat[4])
{
	// The base class gets the call unconditionally. The local copy has four stages of four values,
	// so a higher stage or a null matrix is not copied.
	CDriverBase::setOffsetAddrModeMatrix(stage, mat);
	if (stage < 4 && mat)
		std::copy_n(mat, 4, _OffsetMat[stage]);
}

bool CDriverGL::isBumpEnvMapSupportedAtStage(uint32 stage)
{
	// The stage's texel offsets the next stage: there must be one.
	return Caps.BumpEnvMap && stage + 1 < Caps.NumTextureStages;
}

void CDriverGL::setBumpEnvMatrix(uint32 stage, const float mat[4])
{
	CDriverBase::setBumpEnvMatrix(stage, mat);
	if (stage < 4 && mat)
		std::copy_n(mat, 4, _BumpMat[stage]);
}

// Runs the program on the GL and reads its outputs back through transform feedback. `inputs` holds
// 16 vectors per vertex, v[0] to v[15], and `outputs` gets 15 per vertex in TOutput order: two
// vertices take 32 vectors and give 30.
bool CDriverGL::runVertexProgram(CVertexProgram& program, const std::vector<CVector4>& inputs,
                                 std::vector<CVector4>& outputs)
{
	outputs.clear();
	auto* record = dynamic_cast<CProgramDrvInfosGL*>(program.m_DrvInfo.get());
	const uint32 inputCount = CGLVertexProgramCode::NumInputs, outputCount = CGLVertexProgramCode::NumOutputs;
	if (!record || record->GLOwner != this || inputs.size() % inputCount || !makeCurrent())
		return false;
	const uint32 vertices = uint32(inputs.size() / inputCount);
	std::string vertex = "#version 330 core\n" + record->Code.glsl();
	// Must follow the order of TOutput, since entry o is assigned from outputName(o) below. The x
	// prefix keeps these names apart from the o variables that glsl() declares.
	static const char* const Names[outputCount] = {"xHPOS", "xCOL0", "xCOL1", "xBFC0", "xBFC1",
	                                               "xFOGC", "xPSIZ", "xTEX0", "xTEX1", "xTEX2",
	                                               "xTEX3", "xTEX4", "xTEX5", "xTEX6", "xTEX7"};
	for (uint32 o = 0; o < outputCount; ++o)
		vertex += std::string("out vec4 ") + Names[o] + ";\n";
	vertex += "void main()\n{\n\tvp();\n";
	for (uint32 o = 0; o < outputCount; ++o)
		vertex += std::string("\t") + Names[o] + " = o" + CGLVertexProgramCode::outputName(o) + ";\n";
	vertex += "\tgl_Position = vec4(0.0, 0.0, 0.0, 1.0);\n}\n";
	GLuint shader = compileShader(GL_VERTEX_SHADER, vertex.c_str(), "a vertex program");
	if (!shader)
		return false;
	GLint ok = 0;
	GLuint name = glCreateProgram();
	glAttachShader(name, shader);
	// The captured varyings take effect at the next link, so this has to come before
	// glLinkProgram. Interleaved, one vertex fills 15 * 4 = 60 floats.
	glTransformFeedbackVaryings(name, GLsizei(outputCount), Names, GL_INTERLEAVED_ATTRIBS);
	glLinkProgram(name);
	// GL keeps an attached shader until its program is deleted, so the name can be given up now on
	// both the success and the failure path.
	glDeleteShader(shader);
	glGetProgramiv(name, GL_LINK_STATUS, &ok);
	if (!ok)
	{
		glDeleteProgram(name);
		return false;
	}
	glUseProgram(name);
	float constants[CGLVertexProgramCode::NumConstants * 4];
	getVertexProgramConstants(constants);
	GLint loc = glGetUniformLocation(name, "c");
	// The location is -1 when the program uses no constant, because the GLSL compiler then drops
	// the array.
	if (loc >= 0)
		glUniform4fv(loc, GLsizei(CGLVertexProgramCode::NumConstants), constants);
	GLuint buffers[2];
	glGenBuffers(2, buffers);
	glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
	glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(inputs.size() * sizeof(float) * 4), inputs.data(), GL_STATIC_DRAW);
	for (GLuint i = 0; i < inputCount; ++i)
	{
		glEnableVertexAttribArray(i);
		// The stride is one whole vertex and input i starts i vectors into it. The upload above
		// counts four floats per vector, so CVector4 must be exactly that size.
		glVertexAttribPointer(i, 4, GL_FLOAT, GL_FALSE, GLsizei(inputCount * sizeof(CVector4)),
		                      reinterpret_cast<const void*>(uintptr_t(i * sizeof(CVector4))));
	}
	glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffers[1]);
	glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, GLsizeiptr(size_t(vertices) * outputCount * sizeof(float) * 4), nullptr,
	             GL_STATIC_READ);
	glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffers[1]);
	// Nothing is to be drawn: vertices are captured before rasterization, which is switched off
	// for this draw only.
	glEnable(GL_RASTERIZER_DISCARD);
	glBeginTransformFeedback(GL_POINTS);
	glDrawArrays(GL_POINTS, 0, GLsizei(vertices));
	glEndTransformFeedback();
	glDisable(GL_RASTERIZER_DISCARD);
	std::vector<float> values(size_t(vertices) * outputCount * 4);
	glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(values.size() * sizeof(float)), values.data());
	glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
	glDeleteBuffers(2, buffers);
	glUseProgram(0);
	// Kept in step with glUseProgram(0), so the driver does not believe an earlier program is
	// still bound.
	_CurrentProgram = 0;
	glDeleteProgram(name);
	for (size_t i = 0; i + 3 < values.size(); i += 4)
		outputs.emplace_back(values[i], values[i + 1], values[i + 2], values[i + 3]);
	// The draws bind their own buffers and attributes again.
	return !glFailed("runVertexProgram");
}

} // namespace VX3D
