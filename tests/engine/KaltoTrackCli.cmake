# kalto-track as a user runs it: records on a recording, clear errors otherwise.
# Its reading of damaged and unusual files is the tool tests' (tests/tools/),
# from files made chunk by chunk.
function(expect_run expected_rc expected_text)
    # A hang is a failure too, not a stuck test run.
    execute_process(COMMAND ${TRACK} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
    if(NOT rc EQUAL expected_rc)
        message(FATAL_ERROR "kalto-track ${ARGN}: exit ${rc}, expected ${expected_rc}\n${err}")
    endif()
    if(NOT "${out}${err}" MATCHES "${expected_text}")
        message(FATAL_ERROR "kalto-track ${ARGN}: no '${expected_text}' in:\n${out}${err}")
    endif()
endfunction()

file(MAKE_DIRECTORY ${WORKDIR})
file(WRITE ${WORKDIR}/text.wav "no audio here")
expect_run(3 "no such file" ${WORKDIR}/absent.wav)
expect_run(5 "cannot read audio file: .*text.wav: it is not an audio file" ${WORKDIR}/text.wav)
# Only a regular file is read: a FIFO would hold the reader until something wrote into it.
file(REMOVE_RECURSE ${WORKDIR}/folder.wav ${WORKDIR}/fifo.wav)
file(MAKE_DIRECTORY ${WORKDIR}/folder.wav)
execute_process(COMMAND mkfifo ${WORKDIR}/fifo.wav RESULT_VARIABLE made)
if(NOT made EQUAL 0)
    message(FATAL_ERROR "mkfifo ${WORKDIR}/fifo.wav failed")
endif()
expect_run(5 "folder.wav: it is a directory" ${WORKDIR}/folder.wav)
expect_run(5 "fifo.wav: it is not a regular file" ${WORKDIR}/fifo.wav)
expect_run(2 "usage" ${PHRASE} --block 0)
expect_run(2 "channel" ${PHRASE} --channel 2)
# A note-on (status 144) for the phrase's first note, E4 = 64.
expect_run(0 "144 64 [0-9]+" ${PHRASE} --exact)

# Options out of range, each named with what it takes.
expect_run(2 "--block 2000000000: .*1 to 65536" ${PHRASE} --block 2000000000)
expect_run(2 "--block 512x: .*1 to 65536" ${PHRASE} --block 512x)
expect_run(2 "--gain nan: .*0.01 to 0.99" ${PHRASE} --gain nan)
expect_run(2 "--gain -1: .*0.01 to 0.99" ${PHRASE} --gain -1)
expect_run(2 "--gain 0: .*0.01 to 0.99" ${PHRASE} --gain 0)
expect_run(2 "--confidence inf: .*0.01 to 5" ${PHRASE} --confidence inf)
expect_run(2 "--confidence 1e9: .*0.01 to 5" ${PHRASE} --confidence 1e9)
expect_run(2 "--confidence high: .*0.01 to 5" ${PHRASE} --confidence high)
expect_run(2 "--channel 1.5: .*whole number" ${PHRASE} --channel 1.5)
expect_run(2 "--channel -3: .*whole number" ${PHRASE} --channel -3)
