# The layer tests load the built SG_IO layer file.
add_dependencies(test_${folder} zelk_aspi_sg)
