--------------------------------------------------------------------------------
--  Handler.......... : onEnterFrame
--  Author........... : Vantile demo
--  Description...... : Counts frames, saves the screen and quits after a few.
--------------------------------------------------------------------------------

function DemoMain.onEnterFrame ( )
    this.nFrames ( this.nFrames ( ) + 1 )
    if ( this.nFrames ( ) >= this.nQuitAfter ( ) )
    then
        -- The last frame drawn, as a picture among the user's files.
        application.saveCurrentUserScreen ( "DemoScreen.bmp", 0, 0 )
        log.message ( "Demo: frame ", this.nFrames ( ), ", quitting" )
        application.quit ( )
    end
end
