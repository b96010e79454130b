--------------------------------------------------------------------------------
--  Handler.......... : onSettled
--  Author........... : Vantile demo
--  Description...... : Once the ball has had time to fall, saves the screen
--                      and quits.
--------------------------------------------------------------------------------

function DemoMain.onSettled ( )
    -- The last frame drawn, as a picture among the user's files.
    application.saveCurrentUserScreen ( "DemoScreen.bmp", 0, 0 )
    local nFrameTime = math.trunc ( 1000 * this.nSettleTime ( ) / math.max ( this.nFrames ( ), 1 ), 1 )
    log.message ( "Demo: ", this.nSettleTime ( ), " seconds in the scene after ", this.nFrames ( ), " frames (", nFrameTime, " ms a frame), quitting" )
    application.quit ( )
end
