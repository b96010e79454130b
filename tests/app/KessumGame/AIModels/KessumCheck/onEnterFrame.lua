--------------------------------------------------------------------------------
--  Handler.......... : onEnterFrame
--  Description...... : Runs the plug-in's services; once the content packs
--                      are in, reports them and a resource of each, and
--                      quits. Quits anyway after 600 frames, or at once
--                      without the plug-in.
--------------------------------------------------------------------------------

function KessumCheck.onEnterFrame ( )
    if ( kessnet == nil )
    then
        log.warning ( "KessumRun: the plug-in's packages are missing" )
        application.quit ( )
        return
    end
    kessnet.update ( )
    this.nFrames ( this.nFrames ( ) + 1 )
    if ( this.bPacksReported ( ) )
    then
        return
    end
    if ( store.getOperationStatus ( ) ~= store.kProcessing )
    then
        this.bPacksReported ( true )
        local tIDs = table.newInstance ( )
        local nCount = store.enumDLCs ( tIDs )
        local sNames = ""
        for i = 0, table.getSize ( tIDs ) - 1
        do
            sNames = sNames .. " " .. store.getDLCName ( table.getAt ( tIDs, i ) )
        end
        log.message ( "KessumRun: packs status ", store.getOperationStatus ( ), "; ", nCount, " found:", sNames )
        -- A pack the cache opened serves the names under its address
        -- without ".kpx", the address the store gave it.
        local sPacks = "file://" .. application.getPackDirectory ( ) .. "/"
        for _, sName in ipairs ( { "dlc01/PackOne", "dlc02/PackTwo" } )
        do
            local hXML = xml.newInstance ( )
            local bMade = xml.createFromResource ( hXML, sPacks .. sName )
            log.message ( "KessumRun: resource ", sName, " ", tostring ( bMade ), " ",
                          xml.getAttributeValue ( xml.getElementAttributeWithName ( xml.getRootElement ( hXML ), "from" ) ) )
        end
        application.quit ( )
    elseif ( this.nFrames ( ) > 600 )
    then
        log.warning ( "KessumRun: the content packs did not come in" )
        application.quit ( )
    end
end
