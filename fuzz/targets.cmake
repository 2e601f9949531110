# The fuzz targets: vyx_fuzz_target(<target> <module>) for fuzz/<target>.cpp, which registers
# the target's reader entry and seed writer. <module> is the engine module whose reader it feeds:
# the fuzz program links vyx::<module>, and <module>_tests reads the target's seeds and its kept
# inputs in fuzz/regressions/<target>/.
vyx_fuzz_target(serial_graph misc)
vyx_fuzz_target(mem_stream misc)
vyx_fuzz_target(bit_mem_stream misc)
vyx_fuzz_target(bit_set misc)
vyx_fuzz_target(big_file misc)
vyx_fuzz_target(xml_pack misc)
vyx_fuzz_target(i_xml misc)
vyx_fuzz_target(config_file misc)
vyx_fuzz_target(bitmap_tga misc)
vyx_fuzz_target(bitmap_dds misc)
vyx_fuzz_target(bitmap_png misc)
vyx_fuzz_target(bitmap_jpeg misc)
vyx_fuzz_target(bitmap_size misc)
vyx_fuzz_target(string_file misc)
vyx_fuzz_target(sheet_id misc)
vyx_fuzz_target(form_type dorvain)
vyx_fuzz_target(form_dfn dorvain)
vyx_fuzz_target(form dorvain)
vyx_fuzz_target(packed_sheets dorvain)
vyx_fuzz_target(kest_primitive kest)
