--------------------------------------------------------------------------------
--  Handler.......... : onSettled
--  Author........... : Vantile demo
--  Description...... : Once the ball has had time to fall, saves the screen,
--                      logs the camera's field of view and the last frame's
--                      draw calls, and quits.
--------------------------------------------------------------------------------

function DemoMain.onSettled ( )
    -- The last frame drawn, as a picture among the user's files.
    application.saveCurrentUserScreen ( "DemoScreen.bmp", 0, 0 )
    -- What the user's camera shows and what the last frame cost.
    local hCamera = application.getCurrentUserActiveCamera ( )
    log.message ( "Demo: camera field of view ", camera.getFieldOfView ( hCamera ),
                  " degrees, ", debug.getLastFrameTotalDrawCalls ( ), " draw calls in the last frame" )
    local nFrameTime = math.trunc ( 1000 * this.nSettleTime ( ) / math.max ( this.nFrames ( ), 1 ), 1 )
    log.message ( "Demo: ", this.nSettleTime ( ), " seconds in the scene after ", this.nFrames ( ), " frames (", nFrameTime, " ms a frame), quitting" )
    application.quit ( )
end
